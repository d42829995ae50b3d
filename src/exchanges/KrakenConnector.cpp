#include "exchanges/KrakenConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"
#include "util/TextParsing.h"

#include <atomic>

namespace {

const QString ClosedOrdersPath = QStringLiteral("/0/private/ClosedOrders");

// Kraken refuses a nonce that is not larger than the last one: pages asked within one second need
// their own.
QString NextNonce() {
    static std::atomic<std::int64_t> Last{0};
    std::int64_t Nonce = UnixNow() * 1000;
    std::int64_t Previous = Last.load();
    do {
        if (Nonce <= Previous)
            Nonce = Previous + 1;
    } while (!Last.compare_exchange_weak(Previous, Nonce));
    return QString::number(Nonce);
}

std::unique_ptr<TTradeData> ParseKrakenOrder(const QString& Id, const TJson& Order) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Exchange = QStringLiteral("Kraken");
    T->OrderId = Id;
    T->Qty = MemberNumber(Order, "vol_exec");
    T->Timestamp = DecimalTextToInt64(MemberText(Order, "closetm"));
    T->Date = UTCToLocal(UnixSecondsToDateTime(T->Timestamp));
    const TJson& Descr = Member(Order, "descr");
    T->IsBuyer = MemberText(Descr, "type").compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0;
    SplitPair(MemberText(Descr, "pair"), T->SymbolLeft, T->SymbolRight);
    T->Price = MemberNumber(Order, "price");
    T->CommissionQty = MemberNumber(Order, "fee");
    T->CommissionSymbol = T->SymbolRight;
    return T;
}

std::optional<TJson> GetKrakenClosedOrders(TLoadContext& Load, TRESTConnection& C, const QString& Start,
                                           int Offset) {
    C.BaseURL = ServiceURLs().Exchanges[exKraken];
    C.Resource = ClosedOrdersPath;
    C.Method = THttpMethod::Post;
    C.FollowRedirects = true;
    C.ClearParams();
    C.Sign = [&Load, Start, Offset](TRESTConnection& R) {
        const QString Nonce = NextNonce();
        R.AddParam(QStringLiteral("nonce"), Nonce);
        R.AddParam(QStringLiteral("trades"), QStringLiteral("true"));
        if (!Start.isEmpty())
            R.AddParam(QStringLiteral("start"), Start);
        R.AddParam(QStringLiteral("ofs"), QString::number(Offset));
        QString PostData;
        for (const TRESTParam& P : R.Params())
            PostData += (PostData.isEmpty() ? QString() : QStringLiteral("&")) + P.Name + u'=' + P.Value;
        R.AddParam(QStringLiteral("API-Key"), Load.Credentials.APIKey, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("API-Sign"),
                   SignKrakenRequest(ClosedOrdersPath, Nonce, PostData, Load.Credentials.SecretKey),
                   TParamKind::HttpHeader);
    };
    std::optional<TJson> Answer = Load.Execute(C);
    Load.Log(QStringLiteral("Kraken: ") + C.Content());
    return Answer;
}

} // namespace

QString SignKrakenRequest(const QString& Path, const QString& Nonce, const QString& PostData,
                          const QString& Secret) {
    const QByteArray Key = QByteArray::fromBase64(Secret.toUtf8());
    const QByteArray Digest = SHA256Bytes(Nonce + PostData);
    return QString::fromLatin1(HMACSHA512Bytes(Path, Digest, Key).toBase64());
}

void LoadKrakenTrades(TExchangeUpdater& Updater) {
    const QString Start =
        QString::number(LastTradeUnixSeconds(Updater.Ledger(), QStringLiteral("Kraken"), true) + 1);
    Updater.StartLoad(exKraken, [Start](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        int Offset = 0;
        for (;;) {
            const std::optional<TJson> Value = GetKrakenClosedOrders(Load, C, Start, Offset);
            if (!Value)
                return;
            if (!Value->is_object() || !Value->contains("result")) {
                Load.ReportJsonError(*Value);
                return;
            }
            const TJson& Result = (*Value)["result"];
            if (!Result.is_object() || !Result.contains("closed")) {
                Load.ReportJsonError(*Value);
                return;
            }
            const TJson& Closed = Result["closed"];
            int Read = 0;
            for (auto It = Closed.begin(); It != Closed.end(); ++It) {
                ++Read;
                if (MemberNumber(It.value(), "vol_exec") == 0)
                    continue;
                if (!Load.AddTrade(ParseKrakenOrder(QString::fromStdString(It.key()), It.value())))
                    return;
            }
            // Kraken answers 50 orders at a time and says how many there are in all.
            Offset += Read;
            const auto Count = Result.find("count");
            const std::int64_t Total = Count != Result.end() ? DecimalTextToInt64(JsonText(*Count)) : 0;
            if (Read == 0 || Offset >= Total || Load.Cancelled())
                return;
        }
    });
}
