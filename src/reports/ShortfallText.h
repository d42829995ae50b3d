#pragma once

#include "reports/GainsEngine.h"

#include <vector>

// What the user is told of disposals beyond the known purchases, e.g. "1 sale without a known purchase:
// 0.5 BTC on 01.06.2019 (Binance), counted at cost 0: import the missing history"; withdrawals and fees
// in a sentence of their own; empty when there are none.
QString ShortfallText(const std::vector<TShortfall>& Shortfalls);
