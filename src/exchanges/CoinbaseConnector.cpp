#include "exchanges/CoinbaseConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/CdpKey.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"

#include <QDateTime>
#include <QUrl>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

const QString FillsPath = QStringLiteral("/api/v3/brokerage/orders/historical/fills");

// A fill as Coinbase writes it. Its id is trade_id, as stored entries have it; trade_id is not unique
// for the rows that adjust a fill (REVERSAL, CORRECTION), which are keyed by their entry_id.
TFill CoinbaseFill(const TJson& Item) {
    TFill F;
    const QString Type = MemberText(Item, "trade_type").toUpper();
    const bool Adjusts = Type == QStringLiteral("REVERSAL") || Type == QStringLiteral("CORRECTION");
    F.Id = Adjusts && Item.contains("entry_id") ? MemberText(Item, "entry_id") : MemberText(Item, "trade_id");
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

// What takes a fill back: the other side, the same quantity and price, its fee given back.
std::unique_ptr<TTradeData> TakenBack(const TTradeData& Fill, const QString& Id, std::int64_t UnixMs,
                                      const QString& Comment) {
    TFill F;
    F.Id = Id;
    F.UnixMs = UnixMs;
    F.Base = Fill.SymbolLeft;
    F.Quote = Fill.SymbolRight;
    F.IsBuy = !Fill.IsBuyer;
    F.Qty = Fill.Qty;
    F.Price = Fill.Price;
    F.Fee = -Fill.CommissionQty;
    F.FeeCurrency = Fill.CommissionSymbol;
    auto E = FillEntry(QStringLiteral("Coinbase"), F);
    E->Comment = Comment;
    return E;
}

// The fills of a load in their ledger form, adjustments resolved. The documentation names REVERSAL and
// CORRECTION rows but not their figures: a reversal is booked as the fill it reverses taken back (found
// among these fills or in the ledger by trade_id), whatever side the row states; a correction takes the
// fill back unless a reversal of it came too, and books its own figures. An adjustment of a fill that
// is nowhere to be found is logged, not guessed.
void AddFills(TLoadContext& Load, const std::vector<TJson>& Items) {
    std::map<QString, const TJson*> Fills; // trade_id -> the FILL row
    std::set<QString> Reversed;
    for (const TJson& Item : Items) {
        const QString Type = MemberText(Item, "trade_type").toUpper();
        if (Type == QStringLiteral("REVERSAL"))
            Reversed.insert(MemberText(Item, "trade_id"));
        else if (Type != QStringLiteral("CORRECTION"))
            Fills[MemberText(Item, "trade_id")] = &Item;
    }
    const auto Original = [&](const QString& TradeId) -> std::optional<TTradeData> {
        if (const auto It = Fills.find(TradeId); It != Fills.end())
            return *FillEntry(Load.Name, CoinbaseFill(*It->second));
        return Load.HeldEntry(TradeId);
    };
    for (const TJson& Item : Items) {
        const QString Type = MemberText(Item, "trade_type").toUpper();
        const QString TradeId = MemberText(Item, "trade_id");
        const TFill F = CoinbaseFill(Item);
        if (Type == QStringLiteral("REVERSAL") ||
            (Type == QStringLiteral("CORRECTION") && !Reversed.count(TradeId))) {
            const std::optional<TTradeData> Fill = Original(TradeId);
            if (!Fill) {
                Load.Log(QStringLiteral("Coinbase: a %1 of trade %2, which is not held, was left out")
                             .arg(Type.toLower(), TradeId));
                continue;
            }
            const bool Reversal = Type == QStringLiteral("REVERSAL");
            const QString Comment =
                Reversal
                    ? QStringLiteral("reversal of trade ") + TradeId
                    : QStringLiteral("correction of trade %1: its first figures taken back").arg(TradeId);
            if (!Load.AddTrade(
                    TakenBack(*Fill, Reversal ? F.Id : F.Id + QStringLiteral("-back"), F.UnixMs, Comment)))
                return;
            if (Type == QStringLiteral("REVERSAL"))
                continue;
        }
        auto E = FillEntry(Load.Name, F);
        if (Type == QStringLiteral("CORRECTION"))
            E->Comment = QStringLiteral("correction of trade ") + TradeId;
        if (!Load.AddTrade(std::move(E)))
            return;
    }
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
        std::vector<TJson> Items; // every page first: an adjustment may come pages before its fill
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
            Items.insert(Items.end(), Fills.begin(), Fills.end());
            // An empty page or a cursor that does not move would ask the same again for ever.
            const QString Next = Value->contains("cursor") ? MemberText(*Value, "cursor") : QString();
            Cursor = Fills.empty() || Next == Cursor ? QString() : Next;
        } while (!Cursor.isEmpty() && !Load.Cancelled());
        AddFills(Load, Items);
        Load.LoadKind([&] { LoadCoinbaseMovements(Load, C, Key); });
    });
}
