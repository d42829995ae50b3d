#include "core/TradeData.h"

#include <QMutex>

std::atomic<std::int32_t> LastTradeId{0};

namespace {
QMutex FiatMutex;
QString FiatCode = QStringLiteral("EUR");
} // namespace

QString FIATCurrency() {
    QMutexLocker Lock(&FiatMutex);
    return FiatCode;
}

void SetFIATCurrency(const QString& Code) {
    QMutexLocker Lock(&FiatMutex);
    FiatCode = Code;
}

void TTradeData::Init() {
    Comment.clear();
    Exchange.clear();
    OrderId.clear();
    SymbolLeft.clear();
    SymbolRight.clear();
    IsBuyer = true;
    Date = 0;
    Timestamp = 0;
    Qty = 0;
    Price = 0;
    CommissionSymbol.clear();
    CommissionQty = 0;
    PriceFIAT = 0;
    IsDeposit = false;
    IsWithdrawal = false;
    Modified = NowLocal();
    ID = LastTradeId.fetch_add(1) + 1;
}

QString TTradeData::GetCommissionSymbol() const {
    if (!CommissionSymbol.isEmpty())
        return CommissionSymbol;
    if (!SymbolRight.isEmpty())
        return SymbolRight;
    return FIATCurrency();
}
