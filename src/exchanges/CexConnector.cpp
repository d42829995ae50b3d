#include "exchanges/CexConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"
#include "util/TextParsing.h"

#include <cmath>

namespace {

const char* const kCexPairs[] = {"BTC / USD",  "BTC / EUR",  "BTC / GBP",  "BTC / RUB",  "ETH / USD",
                                 "ETH / EUR",  "ETH / GBP",  "ETH / BTC",  "BCH / USD",  "BCH / EUR",
                                 "BCH / GBP",  "BCH / BTC",  "BTG / USD",  "BTG / EUR",  "BTG / BTC",
                                 "DASH / USD", "DASH / EUR", "DASH / GBP", "DASH / BTC", "XRP / USD",
                                 "XRP / EUR",  "XRP / BTC",  "XLM / USD",  "XLM / EUR",  "XLM / BTC",
                                 "ZEC / USD",  "ZEC / EUR",  "ZEC / GBP",  "ZEC / BTC",  "GHS / BTC"};

std::optional<TJson> GetCexOrders(TLoadContext& Load, TRESTConnection& C, int Index, std::int64_t DateFrom) {
    QString Sym1, Sym2;
    SplitPair(QString::fromLatin1(kCexPairs[Index]), Sym1, Sym2);
    C.ContentType = QStringLiteral("application/json");
    C.Accept = QStringLiteral("application/json");
    C.BaseURL = ServiceURLs().Exchanges[exCEX];
    C.Resource = QStringLiteral("api/archived_orders/") + Sym1 + u'/' + Sym2;
    C.Method = THttpMethod::Post;
    C.ClearParams();
    C.Sign = [&Load, Index, DateFrom](TRESTConnection& R) {
        // A nonce of the time in milliseconds, apart for each pair asked in the same millisecond.
        const QString Nonce = QString::number(UnixNow() * 1000 + Index + 1);
        TJson Body = TJson::object();
        Body["key"] = Load.Credentials.APIKey.toStdString();
        Body["signature"] = HMACSHA256Hex(Nonce + Load.Credentials.ExtraField1 + Load.Credentials.APIKey,
                                          Load.Credentials.SecretKey)
                                .toStdString();
        Body["nonce"] = Nonce.toStdString();
        Body["dateFrom"] = DateFrom;
        R.AddBody(Body);
    };
    std::optional<TJson> Answer = Load.Execute(C);
    Load.Log(QStringLiteral("CEX: ") + C.Content());
    return Answer;
}

// An executed order ("d") counts whole, one cancelled after a partial execution ("cd") with what was
// executed; cancelled orders ("c") and any other status made no trade.
TExtended ExecutedAmount(const TJson& Order) {
    const QString Status = MemberText(Order, "status");
    if (Status == QStringLiteral("d"))
        return MemberNumber(Order, "amount");
    if (Status == QStringLiteral("cd") && Order.contains("remains"))
        return std::max<TExtended>(MemberNumber(Order, "amount") - MemberNumber(Order, "remains"), 0);
    return 0;
}

} // namespace

void LoadCexTrades(TExchangeUpdater& Updater) {
    const std::int64_t DateFrom =
        DateTimeToUnixSeconds(LastTradeDate(Updater.Ledger(), QStringLiteral("CEX"))) + 1;
    Updater.StartLoad(exCEX, [DateFrom](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        for (int Index = 0; Index < 30 && !Load.Cancelled(); ++Index) {
            const std::optional<TJson> Value = GetCexOrders(Load, C, Index, DateFrom);
            if (!Value)
                return; // recorded; a refused key or a moved API answers every pair the same
            if (!Value->is_array()) {
                Load.ReportJsonError(*Value); // the load adds nothing now: the other pairs need not be asked
                return;
            }
            for (const TJson& Order : *Value) {
                const TExtended Executed = ExecutedAmount(Order);
                if (Executed <= 0)
                    continue;
                auto T = std::make_unique<TTradeData>();
                T->Init();
                T->Exchange = QStringLiteral("CEX");
                T->OrderId = MemberText(Order, "id");
                T->IsBuyer =
                    MemberText(Order, "type").compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0;
                T->SymbolLeft = MemberText(Order, "symbol1");
                T->SymbolRight = MemberText(Order, "symbol2");
                T->CommissionSymbol = T->SymbolRight;
                T->Date = ISOToDateTime(MemberText(Order, "time")); // CEX entries keep UTC
                bool Ok = false;
                T->Timestamp = MemberText(Order, "lastTx").toLongLong(&Ok);
                if (!Ok)
                    T->Timestamp = 0;
                T->Qty = Executed;
                T->Price = MemberNumber(Order, "price");
                const std::string Fa = (QStringLiteral("fa:") + T->SymbolRight).toStdString();
                const std::string Tfa = (QStringLiteral("tfa:") + T->SymbolRight).toStdString();
                if (Order.contains(Fa))
                    T->CommissionQty = MemberNumber(Order, Fa.c_str());
                else if (Order.contains(Tfa))
                    T->CommissionQty = MemberNumber(Order, Tfa.c_str());
                if (!Load.AddTrade(std::move(T)))
                    return;
            }
        }
    });
}
