#pragma once

#include "core/Ledger.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// What the ledger holds on each exchange: its entries' holdings by the rule that gives the holdings,
// grouped by their Exchange field (without regard to case); entries without one form the group
// "(no exchange)". Sorted by exchange, then symbol; coins that add up to 0 are left out.
struct TExchangeHolding {
    QString Exchange, Symbol;
    TExtended Qty = 0;
};
// FirstEntries, when given, receives the date of each group's first entry, by the group's name.
std::vector<TExchangeHolding> HoldingsByExchange(const TLedger& Ledger,
                                                 std::map<QString, TDateTime>* FirstEntries = nullptr);

inline const QString NoExchangeGroup = QStringLiteral("(no exchange)");

// A coin below 0 on an exchange is history that is missing: more left than ever came. One sentence
// each: "Binance: BTC −0.5: more sold or withdrawn than bought or deposited; earlier history is missing".
QStringList MissingHistoryTexts(const std::vector<TExchangeHolding>& Holdings);
