#pragma once

#include "core/TradeData.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

// What the current exchange APIs tell of one fill.
struct TFill {
    QString Id;
    std::int64_t UnixMs = 0;
    QString Base, Quote;
    bool IsBuy = false;
    TExtended Qty = 0, Price = 0;
    TExtended Fee = 0;   // what was paid; below 0 for a rebate
    QString FeeCurrency; // empty: the quote currency
};

// The member names of a fill object whose time is in Unix milliseconds, pair "BASE<Separator>QUOTE"
// and side "BUY"/"SELL" in any case.
struct TFillMembers {
    const char *Id, *Time, *Symbol;
    QChar Separator;
    const char *Side, *Price, *Qty, *Fee, *FeeCurrency;
};
TFill FillFromMembers(const nlohmann::ordered_json& Item, const TFillMembers& M);

// The ledger entry of a fill: the time in the ledger's local date, its Timestamp in milliseconds,
// the fee as paid (a rebate below 0).
std::unique_ptr<TTradeData> FillEntry(const QString& Exchange, const TFill& Fill);

// A movement an API lists, as a ledger entry kept to the second, as the exchanges' export files keep
// it, so that the same movement imported from an export is recognised: a deposit (In) of what arrived,
// or a withdrawal of what was sent with the network fee (in the same coin) as its fee.
std::unique_ptr<TTradeData> MovementEntry(const QString& Exchange, const QString& Id, std::int64_t UnixMs,
                                          const QString& Coin, TExtended Qty, bool In, TExtended Fee = 0);
// A conversion of Spent of OutCoin into Received of InCoin as a trade, kept to the second; the fee, when
// there is one, in FeeCoin.
std::unique_ptr<TTradeData> ConversionEntry(const QString& Exchange, const QString& Id, std::int64_t UnixMs,
                                            const QString& InCoin, TExtended Received, const QString& OutCoin,
                                            TExtended Spent, const QString& FeeCoin = {}, TExtended Fee = 0);
