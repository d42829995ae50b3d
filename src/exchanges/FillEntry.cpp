#include "exchanges/FillEntry.h"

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
