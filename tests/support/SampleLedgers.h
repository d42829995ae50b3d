#pragma once

#include "core/Ledger.h"

#include <memory>

// One entry: Kind 'D' deposit, 'W' withdrawal, 'B' buy, 'S' sell.
std::unique_ptr<TTradeData> MakeEntry(char Kind, TDateTime Date, const char* Left, const char* Right,
                                      TExtended Qty, TExtended Price = 0, TExtended PriceFIAT = 0,
                                      const char* FeeSym = "", TExtended FeeQty = 0);

// N entries spread evenly over Days days from 1 January 2019 (local time), among BTC, ETH, LTC, XRP
// and ADA in EUR: BTC deposits without a price, coins bought and sold for BTC, BTC sold for EUR, fees
// in BTC, a few withdrawals. Every kind of entry a report values through historical prices.
void FillCoinLedger(TLedger& Ledger, int N, int Days = 3 * 365, unsigned Seed = 7);
