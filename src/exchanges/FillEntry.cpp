#include "exchanges/FillEntry.h"

#include "core/EntryKinds.h"
#include "exchanges/JsonFields.h"
#include "exchanges/RequestToolkit.h"

#include <cmath>

std::unique_ptr<TTradeData> FillEntry(const QString& Exchange, const TFill& Fill) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Exchange = Exchange;
    T->OrderId = Fill.Id;
    T->Date = UnixMsToLocalDate(Fill.UnixMs);
    T->Timestamp = Fill.UnixMs;
    T->SymbolLeft = Fill.Base.toUpper();
    T->SymbolRight = Fill.Quote.toUpper();
    T->IsBuyer = Fill.IsBuy;
    T->Qty = std::fabs(Fill.Qty);
    T->Price = Fill.Price;
    T->CommissionQty = Fill.Fee;
    T->CommissionSymbol = Fill.FeeCurrency.isEmpty() ? T->SymbolRight : Fill.FeeCurrency.toUpper();
    return T;
}

TFill FillFromMembers(const TJson& Item, const TFillMembers& M) {
    TFill F;
    F.Id = MemberText(Item, M.Id);
    F.UnixMs = MemberText(Item, M.Time).toLongLong();
    const QString Symbol = MemberText(Item, M.Symbol);
    F.Base = Symbol.section(M.Separator, 0, 0);
    F.Quote = Symbol.section(M.Separator, 1);
    F.IsBuy = MemberText(Item, M.Side).compare(QStringLiteral("BUY"), Qt::CaseInsensitive) == 0;
    F.Price = MemberNumber(Item, M.Price);
    F.Qty = MemberNumber(Item, M.Qty);
    F.Fee = MemberNumber(Item, M.Fee);
    F.FeeCurrency = MemberText(Item, M.FeeCurrency);
    return F;
}

namespace {
std::unique_ptr<TTradeData> EntryAtSecond(const QString& Exchange, const QString& Id, std::int64_t UnixMs) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Exchange = Exchange;
    T->OrderId = Id;
    const std::int64_t Seconds = UnixMs >= 0 ? UnixMs / 1000 : -((-UnixMs + 999) / 1000);
    T->Date = UnixSecondsToLocal(Seconds);
    T->Timestamp = Seconds * 1000;
    return T;
}
} // namespace

std::unique_ptr<TTradeData> MovementEntry(const QString& Exchange, const QString& Id, std::int64_t UnixMs,
                                          const QString& Coin, TExtended Qty, bool In, TExtended Fee) {
    auto T = EntryAtSecond(Exchange, Id, UnixMs);
    MakeMovement(*T, Coin.toUpper(), std::fabs(Qty), In);
    if (!In && Fee > 0) {
        T->CommissionSymbol = T->SymbolLeft;
        T->CommissionQty = Fee;
    }
    return T;
}

std::unique_ptr<TTradeData> ConversionEntry(const QString& Exchange, const QString& Id, std::int64_t UnixMs,
                                            const QString& InCoin, TExtended Received, const QString& OutCoin,
                                            TExtended Spent, const QString& FeeCoin, TExtended Fee) {
    auto T = EntryAtSecond(Exchange, Id, UnixMs);
    MakeSwap(*T, InCoin.toUpper(), std::fabs(Received), OutCoin.toUpper(), std::fabs(Spent));
    if (Fee > 0) {
        T->CommissionSymbol = FeeCoin.toUpper();
        T->CommissionQty = Fee;
    }
    return T;
}
