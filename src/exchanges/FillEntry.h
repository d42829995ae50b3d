#pragma once

#include "core/TradeData.h"

#include <QString>
#include <cstdint>
#include <memory>

// What the current exchange APIs tell of one fill.
struct TFill {
    QString Id;
    std::int64_t UnixMs = 0;
    QString Base, Quote;
    bool IsBuy = false;
    TExtended Qty = 0, Price = 0;
    TExtended Fee = 0;
    QString FeeCurrency; // empty: the quote currency
};

// The ledger entry of a fill: the time in the ledger's local date, its Timestamp in milliseconds,
// the fee as a positive amount.
std::unique_ptr<TTradeData> FillEntry(const QString& Exchange, const TFill& Fill);
