#include "exchanges/RequestToolkit.h"

#include "exchanges/HashPrimitives.h"

#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

std::array<QString, ExchangeCount> TServiceURLs::DefaultExchangeURLs() {
    std::array<QString, ExchangeCount> URLs;
    URLs[exBinance] = QStringLiteral("https://api.binance.com");
    URLs[exGDAX] = QStringLiteral("https://api.pro.coinbase.com");
    URLs[exBitstamp] = QStringLiteral("https://www.bitstamp.net");
    URLs[exPoloniex] = QStringLiteral("https://poloniex.com");
    URLs[exKraken] = QStringLiteral("https://api.kraken.com");
    URLs[exBittrex] = QStringLiteral("https://bittrex.com");
    URLs[exCEX] = QStringLiteral("https://cex.io");
    URLs[exKuCoin] = QStringLiteral("https://api.kucoin.com");
    URLs[exBitfinex] = QStringLiteral("https://api.bitfinex.com");
    return URLs;
}

TServiceURLs TServiceURLs::AllAt(const QString& URL) {
    TServiceURLs All;
    All.Exchanges.fill(URL);
    All.PriceService = URL;
    All.MarketData = URL;
    All.FXRates = URL;
    return All;
}

TServiceURLs& ServiceURLs() {
    static TServiceURLs URLs;
    return URLs;
}

void PrepareBinanceRequest(TRESTConnection& C, const QString& Resource, const TExchangeCredentials& Binance) {
    C.BaseURL = ServiceURLs().Exchanges[exBinance];
    C.Resource = Resource;
    C.ClearAndAddParam(QStringLiteral("X-MBX-APIKEY"), Binance.APIKey, TParamKind::HttpHeader);
}

void PrepareBittrexRequest(TRESTConnection& C, const QString& Resource) {
    C.BaseURL = ServiceURLs().Exchanges[exBittrex];
    C.Resource = Resource;
    C.ClearParams();
}

void PrepareGdaxRequest(TRESTConnection& C, const QString& Timestamp, const TExchangeCredentials& Gdax) {
    C.ContentType = QStringLiteral("application/json");
    C.UserAgent = QStringLiteral("gdax-node-client");
    C.Accept = QStringLiteral("application/json");
    C.BaseURL = ServiceURLs().Exchanges[exGDAX];
    C.Resource = QStringLiteral("fills");
    C.ClearAndAddParam(QStringLiteral("CB-ACCESS-KEY"), Gdax.APIKey, TParamKind::HttpHeader);
    C.AddParam(QStringLiteral("CB-ACCESS-PASSPHRASE"), Gdax.ExtraField1, TParamKind::HttpHeader);
    C.AddParam(QStringLiteral("CB-ACCESS-TIMESTAMP"), Timestamp, TParamKind::HttpHeader);
}

void AddQueryParam(TRESTConnection& C, const QString& Name, QString& Query, const QString& Value) {
    C.AddParam(Name, Value, TParamKind::GetOrPost);
    if (!Query.isEmpty())
        Query += u'&';
    Query += Name + u'=' + Value;
}

void SignBinanceQuery(TRESTConnection& C, const QString& Query, const TExchangeCredentials& Binance) {
    QString Copy = Query;
    AddQueryParam(C, QStringLiteral("signature"), Copy, HMACSHA256Hex(Query, Binance.SecretKey).toLower());
}

void SignGdaxRequest(TRESTConnection& C, const QString& Message, const TExchangeCredentials& Gdax) {
    const QByteArray Key = QByteArray::fromBase64(Gdax.SecretKey.toUtf8());
    const QByteArray Signature = HMACSHA256Bytes(Message, Key).toBase64();
    C.AddParam(QStringLiteral("CB-ACCESS-SIGN"), QString::fromLatin1(Signature), TParamKind::HttpHeader);
}

void SignBittrexRequest(TRESTConnection& C, const QString& Uri, const TExchangeCredentials& Bittrex) {
    C.AddParam(QStringLiteral("apisign"), HMACSHA512Hex(Uri, Bittrex.SecretKey), TParamKind::HttpHeader);
}

std::int64_t UnixNow() {
    return static_cast<std::int64_t>(std::llround((NowUTC() - UnixDateDelta) * 86400.0));
}

QString GetBinanceServerTime(TRESTConnection& C, const TExchangeCredentials& Binance) {
    PrepareBinanceRequest(C, QStringLiteral("api/v1/time"), Binance);
    const std::optional<TJson> Answer = C.Execute();
    if (!Answer)
        throw std::runtime_error(C.AnswerSummary().toStdString());
    if (!Answer->is_object() || !Answer->contains("serverTime"))
        throw std::runtime_error("No server time in the answer");
    const TJson& Time = (*Answer)["serverTime"];
    return Time.is_string() ? QString::fromStdString(Time.get<std::string>())
                            : QString::fromStdString(Time.dump());
}

TDateTime ISOToDateTime(const QString& Text) {
    static const QRegularExpression Form(QStringLiteral(
        "^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})(?:[^0-9]*(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2}))?)?)?"));
    const QRegularExpressionMatch M = Form.match(Text);
    if (!M.hasMatch())
        return 0;
    const QDate Date(M.captured(1).toInt(), M.captured(2).toInt(), M.captured(3).toInt());
    if (!Date.isValid())
        return 0;
    const int H = M.captured(4).toInt(), Mi = M.captured(5).toInt(), S = M.captured(6).toInt();
    const QTime Time(H, Mi, S);
    if (!Time.isValid())
        return 0;
    return EncodeDateTime(Date, Time);
}

std::int64_t DecimalTextToInt64(const QString& Text) {
    qsizetype End = Text.size();
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (Text[I] == u'.' || Text[I] == u',') {
            End = I;
            break;
        }
    bool Ok = false;
    const qlonglong V = Text.left(End).trimmed().toLongLong(&Ok);
    return Ok ? V : 0;
}
