#pragma once

#include <QString>
#include <cstddef>

// Hash for short texts such as coin symbols and currency codes: FNV-1a over the UTF-16 code units is
// several times faster here than Qt's seeded string hash, and these look-ups sit on hot paths.
struct TTextHash {
    size_t operator()(const QString& S) const noexcept {
        size_t H = 1469598103934665603ULL;
        for (const QChar C : S)
            H = (H ^ C.unicode()) * 1099511628211ULL;
        return H;
    }
};
