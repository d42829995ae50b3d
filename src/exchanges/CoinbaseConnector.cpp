#include "core/LedgerQueries.h"
#include "exchanges/CdpKey.h"
#include "exchanges/CurrentConnectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"

#include <QDateTime>
#include <QUrl>

namespace {

const QString FillsPath = QStringLiteral("/api/v3/brokerage/orders/historical/fills");

TFill CoinbaseFill(const TJson& Item) {
    TFill F;
    F.Id = MemberText(Item, "trade_id");
    F.UnixMs = RFC3339ToUnixMs(MemberText(Item, "trade_time"));
    const QString Product = MemberText(Item, "product_id");
    F.Base = Product.section(u'-', 0, 0);
    F.Quote = Product.section(u'-', 1);
    F.IsBuy = MemberText(Item, "side").compare(QStringLiteral("BUY"), Qt::CaseInsensitive) == 0;
    F.Price = MemberNumber(Item, "price");
    F.Qty = MemberNumber(Item, "size");
    // An order placed in quote units reports its size in them.
    if (Item.contains("size_in_quote") && Item["size_in_quote"] == true && F.Price != 0)
        F.Qty /= F.Price;
    F.Fee = MemberNumber(Item, "commission"); // the documentation gives no fee currency: the quote's
    return F;
}

} // namespace

void LoadCoinbaseTrades(TExchangeUpdater& Updater) {
    const std::int64_t Since = LastTradeUnixSeconds(Updater.Ledger(), QStringLiteral("Coinbase"), true);
    Updater.StartLoad(exCoinbase, [Since](TLoadContext& Load) {
        const TCdpKey Key(Load.Credentials.APIKey, Load.Credentials.SecretKey);
        TRESTConnection C(Load.CancelFlag());
        const QString Base = ServiceURLs().Exchanges[exCoinbase];
        const QString Uri = QStringLiteral("GET ") + HostOfURL(Base) + PathOfURL(Base) + FillsPath;
        QString Cursor;
        do {
            C.BaseURL = Base;
            C.Resource = FillsPath;
            C.Method = THttpMethod::Get;
            C.ClearParams();
            if (Since > 0)
                C.AddParam(QStringLiteral("start_sequence_timestamp"),
                           QDateTime::fromSecsSinceEpoch(Since, Qt::UTC).toString(Qt::ISODate));
            if (!Cursor.isEmpty())
                C.AddParam(QStringLiteral("cursor"), QString::fromLatin1(QUrl::toPercentEncoding(Cursor)));
            C.Sign = [&Key, &Uri](TRESTConnection& R) {
                R.AddParam(QStringLiteral("Authorization"),
                           QStringLiteral("Bearer ") + Key.Token(Uri, UnixNow()), TParamKind::HttpHeader);
            };
            const std::optional<TJson> Value = Load.Execute(C);
            if (!Value)
                return;
            if (C.StatusCode() >= 400 || !Value->is_object() || !Value->contains("fills") ||
                !(*Value)["fills"].is_array()) {
                Load.AddError(AnswerMessage(*Value));
                return;
            }
            const TJson& Fills = (*Value)["fills"];
            for (const TJson& Item : Fills)
                if (!Load.AddTrade(FillEntry(Load.Name, CoinbaseFill(Item))))
                    return;
            // An empty page or a cursor that does not move would ask the same again for ever.
            const QString Next = Value->contains("cursor") ? MemberText(*Value, "cursor") : QString();
            Cursor = Fills.empty() || Next == Cursor ? QString() : Next;
        } while (!Cursor.isEmpty() && !Load.Cancelled());
    });
}
