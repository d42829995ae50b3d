#include "exchanges/FillEntry.h"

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
    T->CommissionQty = std::fabs(Fill.Fee);
    T->CommissionSymbol = Fill.FeeCurrency.isEmpty() ? T->SymbolRight : Fill.FeeCurrency.toUpper();
    return T;
}
