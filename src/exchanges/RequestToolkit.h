#pragma once

#include "net/ExchangeRegistry.h"
#include "net/RESTConnection.h"
#include "util/DateConversion.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>

// Where each service lives, exchanges in registry order. The real hosts are the defaults; settings may
// point one elsewhere (regional domains, sandboxes) and tests point them at a loopback fake.
struct TServiceURLs {
    std::array<QString, ExchangeCount> Exchanges = DefaultExchangeURLs();
    // Where the legacy API of an exchange with a choice of API lives.
    std::array<QString, ExchangeCount> LegacyExchanges = DefaultLegacyExchangeURLs();
    QString PriceService = DefaultPriceServiceURL();
    // The key-less public source: an exchange's market data and the central bank's reference rates.
    QString MarketData = DefaultMarketDataURL();
    // The second key-less market, asked when the first refuses us.
    QString FallbackMarketData = DefaultFallbackMarketDataURL();
    QString FXRates = DefaultFXRatesURL();

    static std::array<QString, ExchangeCount> DefaultExchangeURLs();
    static std::array<QString, ExchangeCount> DefaultLegacyExchangeURLs();
    static QString DefaultExchangeURL(int Exchange, TExchangeAPI API);
    // A stored address applies to whichever API the exchange uses; without one both keep their hosts.
    void SetExchangeURL(int Exchange, const QString& BaseURL);
    const QString& ExchangeURL(int Exchange, TExchangeAPI API) const {
        return API == TExchangeAPI::Legacy ? LegacyExchanges[Exchange] : Exchanges[Exchange];
    }
    static QString DefaultPriceServiceURL() { return QStringLiteral("https://min-api.cryptocompare.com"); }
    static QString DefaultMarketDataURL() { return QStringLiteral("https://data-api.binance.vision"); }
    static QString DefaultFallbackMarketDataURL() {
        return QStringLiteral("https://api.exchange.coinbase.com");
    }
    static QString DefaultFXRatesURL() { return QStringLiteral("https://data-api.ecb.europa.eu"); }
    // Every service at one address.
    static TServiceURLs AllAt(const QString& URL);
};
TServiceURLs& ServiceURLs();

// The credentials a load copies from the exchange settings before its task starts.
struct TExchangeCredentials {
    QString Pairs, APIKey, SecretKey, ExtraField1, ExtraField2, Passphrase;
};

void PrepareBinanceRequest(TRESTConnection& C, const QString& Resource, const TExchangeCredentials& Binance);
void PrepareGdaxRequest(TRESTConnection& C, const QString& Timestamp, const TExchangeCredentials& Gdax);

// Adds Name=Value as a query parameter and mirrors it in Query, the text that is signed.
void AddQueryParam(TRESTConnection& C, const QString& Name, QString& Query, const QString& Value);
void SignBinanceQuery(TRESTConnection& C, const QString& Query, const TExchangeCredentials& Binance);
void SignGdaxRequest(TRESTConnection& C, const QString& Message, const TExchangeCredentials& Gdax);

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
QString GetBinanceServerTime(TRESTConnection& C, const TExchangeCredentials& Binance);
// Year-first date with optional time; fractions and zone letters ignored; 0 when unreadable.
TDateTime ISOToDateTime(const QString& Text);
// The digits before the first '.' or ','; 0 when they are not an integer.
std::int64_t DecimalTextToInt64(const QString& Text);

// "host" or "host:port" of a base URL, as signatures of some exchanges name it.
QString HostOfURL(const QString& BaseURL);
// The path of a base URL without its trailing slash ("" for a bare host).
QString PathOfURL(const QString& BaseURL);
// A moment in Unix milliseconds as the ledger's local date, to the millisecond.
TDateTime UnixMsToLocalDate(std::int64_t Ms);
// An RFC 3339 time in Unix milliseconds; 0 when unreadable.
std::int64_t RFC3339ToUnixMs(const QString& Text);
// Pair items as typed ("btc/usdt, ETH-BTC, KCS_BTC, ethbtc") as BASE-QUOTE in capitals.
QStringList DashedPairItems(const QString& Pairs);
