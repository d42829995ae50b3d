#pragma once

#include "core/TradeData.h"

#include <QString>

// An entry as one line of text: what it is, the UTC moment, the exchange, the id and the comment
// ("withdrawal 0.05 BTC, fee 0.0002 BTC, 2021-03-06 09:00:00, Kraken, id LA5").
QString Describe(const TTradeData& E);
