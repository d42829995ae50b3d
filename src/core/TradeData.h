#pragma once

#include "util/DateConversion.h"
#include "util/Extended.h"

#include <QString>
#include <atomic>
#include <cstdint>

// One ledger entry: a trade, a deposit (IsDeposit) or a withdrawal (IsWithdrawal).
struct TTradeData {
    // A ledger holds a million of these: the fields are ordered so that none needs padding (the
    // extended values first, the flags last), which keeps each entry 32 bytes smaller.
    TExtended Qty = 0;
    TExtended Price = 0;
    TExtended CommissionQty = 0;
    TExtended PriceFIAT = 0;
    QString Exchange;
    QString Comment;
    QString OrderId;
    QString SymbolLeft;
    QString SymbolRight;
    QString CommissionSymbol;
    TDateTime Date = 0;
    std::int64_t Timestamp = 0;
    TDateTime Modified = 0;
    std::int32_t ID = 0;
    bool IsBuyer = false;
    bool IsDeposit = false;
    bool IsWithdrawal = false;

    // Fresh entry state with the next ID; safe on any thread.
    void Init();
    QString GetCommissionSymbol() const;
};

using PTradeData = TTradeData*;

// The last entry ID handed out. Connectors create entries on their own threads, so it is atomic.
extern std::atomic<std::int32_t> LastTradeId;

// The user's FIAT currency code ("EUR"); deposits and withdrawals carry it as SymbolRight.
QString FIATCurrency();
void SetFIATCurrency(const QString& Code);
