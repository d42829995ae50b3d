#pragma once

#include "net/RESTConnection.h"
#include "net/ServiceURLs.h"
#include "util/DateConversion.h"
#include "util/ExchangeFormats.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>

// The credentials a load copies from the exchange settings before its task starts.
struct TExchangeCredentials {
    QString Pairs, APIKey, SecretKey, ExtraField1, ExtraField2, Passphrase;
};

// Adds Name=Value as a query parameter and mirrors it in Query, the text that is signed.
void AddQueryParam(TRESTConnection& C, const QString& Name, QString& Query, const QString& Value);

std::int64_t UnixNow();

// Exchanges refuse a nonce that does not grow, and the pages of one load can follow within a second:
// the clock in the exchange's unit, bumped past the last value handed out.
class TGrowingNonce {
  public:
    explicit TGrowingNonce(std::int64_t UnitsPerSecond = 1) : fUnitsPerSecond(UnitsPerSecond) {}
    QString Next() {
        fLast = std::max(UnixNow() * fUnitsPerSecond, fLast + 1);
        return QString::number(fLast);
    }

  private:
    std::int64_t fUnitsPerSecond;
    std::int64_t fLast = 0;
};
// Microseconds of the clock, growing across all loads of this process: a key's nonces must keep
// growing from one update to the next, also within one millisecond.
QString MicrosecondNonce();
