#include "exchanges/RequestToolkit.h"

#include "net/HashPrimitives.h"

#include <QDateTime>
#include <atomic>
#include <stdexcept>

void PrepareBinanceRequest(TRESTConnection& C, const QString& Resource, const TExchangeCredentials& Binance) {
    C.BaseURL = ServiceURLs().Exchanges[exBinance];
    C.Resource = Resource;
    C.ClearAndAddParam(QStringLiteral("X-MBX-APIKEY"), Binance.APIKey, TParamKind::HttpHeader);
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

QString MicrosecondNonce() {
    static std::atomic<std::int64_t> Last{0};
    const std::int64_t Now = QDateTime::currentMSecsSinceEpoch() * 1000;
    std::int64_t Seen = Last.load();
    std::int64_t Next = 0;
    do
        Next = std::max(Now, Seen + 1);
    while (!Last.compare_exchange_weak(Seen, Next));
    return QString::number(Next);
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
