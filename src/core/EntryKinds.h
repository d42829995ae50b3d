#pragma once

#include "core/TradeData.h"

#include <QString>

// How much a coin is money: the lower, the likelier it is the quote of a pair (fiat, then stablecoins,
// then BTC, ETH, BNB). A coin not listed ranks last.
int QuoteRank(const QString& Coin);

// E made the trade of Spent of OutCoin for Received of InCoin, as a conversion or an export's separate
// rows tell it: bought what came in with what left, unless what came in is the more money-like, which
// makes it a sale. Quantities above 0.
void MakeSwap(TTradeData& E, const QString& InCoin, TExtended Received, const QString& OutCoin,
              TExtended Spent);

// E made a deposit (In) or withdrawal of Qty of Coin; the FIAT currency as its other side, as every
// movement is kept.
void MakeMovement(TTradeData& E, const QString& Coin, TExtended Qty, bool In);
