#include "net/ServiceURLs.h"

#include <QUrl>

std::array<QString, ExchangeCount> TServiceURLs::DefaultExchangeURLs() {
    std::array<QString, ExchangeCount> URLs;
    URLs[exBinance] = QStringLiteral("https://api.binance.com");
    // The old GDAX host is retired; institutional keys answer at the Exchange host.
    URLs[exGDAX] = QStringLiteral("https://api.exchange.coinbase.com");
    URLs[exBitstamp] = QStringLiteral("https://www.bitstamp.net");
    URLs[exPoloniex] = QStringLiteral("https://api.poloniex.com");
    URLs[exKraken] = QStringLiteral("https://api.kraken.com");
    URLs[exBittrex] = QStringLiteral("https://bittrex.com");
    URLs[exCEX] = QStringLiteral("https://cex.io");
    URLs[exKuCoin] = QStringLiteral("https://api.kucoin.com");
    URLs[exBitfinex] = QStringLiteral("https://api.bitfinex.com");
    URLs[exCoinbase] = QStringLiteral("https://api.coinbase.com");
    return URLs;
}

std::array<QString, ExchangeCount> TServiceURLs::DefaultLegacyExchangeURLs() {
    std::array<QString, ExchangeCount> URLs = DefaultExchangeURLs();
    URLs[exPoloniex] = QStringLiteral("https://poloniex.com");
    return URLs;
}

QString TServiceURLs::DefaultExchangeURL(int Exchange, TExchangeAPI API) {
    return API == TExchangeAPI::Legacy ? DefaultLegacyExchangeURLs()[Exchange]
                                       : DefaultExchangeURLs()[Exchange];
}

void TServiceURLs::SetExchangeURL(int Exchange, const QString& BaseURL) {
    Exchanges[Exchange] = BaseURL.isEmpty() ? DefaultExchangeURLs()[Exchange] : BaseURL;
    LegacyExchanges[Exchange] = BaseURL.isEmpty() ? DefaultLegacyExchangeURLs()[Exchange] : BaseURL;
}

TServiceURLs TServiceURLs::AllAt(const QString& URL) {
    TServiceURLs All;
    All.Exchanges.fill(URL);
    All.LegacyExchanges.fill(URL);
    All.PriceService = URL;
    All.MarketData = URL;
    All.FallbackMarketData = URL;
    All.FXRates = URL;
    return All;
}

TServiceURLs& ServiceURLs() {
    static TServiceURLs URLs;
    return URLs;
}

QString HostOfURL(const QString& BaseURL) {
    const QUrl Url(BaseURL);
    return Url.port() >= 0 ? Url.host() + u':' + QString::number(Url.port()) : Url.host();
}

QString PathOfURL(const QString& BaseURL) {
    QString Path = QUrl(BaseURL).path();
    while (Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}
