#pragma once

#include "util/DateConversion.h"
#include "util/Extended.h"
#include "util/TextHash.h"

#include <QString>
#include <optional>
#include <unordered_map>

// FIAT prices fetched for past moments during this run, so each moment is asked for only once.
// Keyed by FIAT currency too: prices fetched in EUR are never served after a switch to USD.
// User-interface thread only.
class THistoCache {
  public:
    void Ensure();
    bool Exists() const { return fCache.has_value(); }
    // 0 when nothing is stored (or the date is 0, or the cache does not exist yet).
    TExtended Get(const QString& Fiat, const QString& Sym, TDateTime Date) const;
    // Stores only positive prices at non-zero dates, and only once the cache exists.
    void Store(const QString& Fiat, const QString& Sym, TExtended Value, TDateTime Date);
    void Clear() { fCache.reset(); }

  private:
    using TBySymbol = std::unordered_map<QString, TExtended, TTextHash>;
    using TByDate = std::unordered_map<TDateTime, TBySymbol>;
    std::optional<std::unordered_map<QString, TByDate, TTextHash>> fCache;
};
