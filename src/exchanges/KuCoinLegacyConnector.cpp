#include "exchanges/KuCoinLegacyConnector.h"

#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"

#include <stdexcept>

namespace {

TJson GetKuCoinDealtOrders(TLoadContext& Load, TRESTConnection& C, int Page) {
    C.BaseURL = ServiceURLs().LegacyExchanges[exKuCoin];
    C.Resource = QStringLiteral("v1/order/dealt");
    C.Method = THttpMethod::Get;
    C.FollowRedirects = true;
    C.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    C.BasicUser = Load.Credentials.ExtraField1;
    C.BasicPassword = Load.Credentials.ExtraField2;
    C.ClearParams();
    C.AddParam(QStringLiteral("limit"), QStringLiteral("100"));
    C.AddParam(QStringLiteral("page"), QString::number(Page));
    C.Sign = [&Load, Page](TRESTConnection& R) {
        const QString Nonce = QString::number(UnixNow()) + QStringLiteral("000");
        const QString Query = QStringLiteral("limit=100&page=%1").arg(Page);
        const QString ToSign = QStringLiteral("/v1/order/dealt/") + Nonce + u'/' + Query;
        R.AddParam(QStringLiteral("KC-API-KEY"), Load.Credentials.APIKey, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("KC-API-NONCE"), Nonce, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("KC-API-SIGNATURE"),
                   HMACSHA256Hex(QString::fromLatin1(ToSign.toUtf8().toBase64()), Load.Credentials.SecretKey)
                       .toLower(),
                   TParamKind::HttpHeader);
    };
    try {
        std::optional<TJson> Answer = Load.Execute(C);
        Load.Log(QStringLiteral("KuCoin: ") + C.Content());
        return Answer ? *Answer : TJson();
    } catch (const std::exception& E) {
        Load.Log(QStringLiteral("KuCoin Error: ") + QString::fromUtf8(E.what()) + QStringLiteral("\n\r") +
                 C.Content());
        throw;
    }
}

int IntMember(const TJson& Object, const char* Name) {
    bool Ok = false;
    const int V = MemberText(Object, Name).toInt(&Ok);
    return Ok ? V : 0;
}

// Adds the orders of one page; true when another page should be read.
bool ParseKuCoinTrades(TLoadContext& Load, const TJson& Value) {
    if (Value.is_null())
        return false;
    if (!Value.is_object())
        throw std::runtime_error("The answer is not a JSON object");
    if (!Value.contains("data")) {
        Load.ReportJsonError(Value);
        return false;
    }
    const TJson& Data = Value["data"];
    const int Total = IntMember(Data, "total");
    const int Limit = IntMember(Data, "limit");
    const int Page = IntMember(Data, "page");
    if (!Data.contains("datas") || !Data["datas"].is_array())
        return false;
    for (const TJson& Order : Data["datas"]) {
        auto T = std::make_unique<TTradeData>();
        T->Init();
        T->Exchange = QStringLiteral("KuCoin");
        T->OrderId = MemberText(Order, "oid");
        bool Ok = false;
        T->Timestamp = MemberText(Order, "createdAt").toLongLong(&Ok);
        if (!Ok)
            T->Timestamp = 0;
        T->Date = UTCToLocal(UnixSecondsToDateTime(T->Timestamp / 1000));
        if (Load.TradeExists(T->OrderId, T->Date))
            return false;
        T->IsBuyer = MemberText(Order, "direction").compare(QStringLiteral("BUY"), Qt::CaseInsensitive) == 0;
        T->SymbolLeft = MemberText(Order, "coinType");
        T->SymbolRight = MemberText(Order, "coinTypePair");
        T->CommissionSymbol = T->SymbolRight;
        T->Qty = MemberNumber(Order, "amount");
        T->Price = MemberNumber(Order, "dealPrice");
        T->CommissionQty = MemberNumber(Order, "fee");
        if (!Load.AddTrade(std::move(T)))
            return false;
    }
    return static_cast<qint64>(Limit) * Page < Total;
}

} // namespace

void LoadKuCoinTrades(TExchangeUpdater& Updater) {
    Updater.StartLoad(exKuCoin, [](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        for (int Page = 1; !Load.Cancelled(); ++Page)
            if (!ParseKuCoinTrades(Load, GetKuCoinDealtOrders(Load, C, Page)))
                return;
    });
}
