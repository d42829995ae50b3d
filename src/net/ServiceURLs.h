#pragma once

#include "net/ExchangeRegistry.h"

#include <QString>
#include <array>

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

// "host" or "host:port" of a base URL, as signatures of some exchanges and messages name it.
QString HostOfURL(const QString& BaseURL);
// The path of a base URL without its trailing slash ("" for a bare host).
QString PathOfURL(const QString& BaseURL);
