#pragma once

#include <QString>

// Exchanges that write coins their own way, and their pairs.

// Bitfinex's three-letter codes as everyone else writes them: UST is Tether (USDT), UDC is USDC,
// DSH is DASH, IOT is IOTA; other codes as they are.
QString BitfinexCurrency(const QString& Code);
// "tBTCUST", "BTCUSD", "BTC/USD", "tTESTBTC:TESTUSD" into the common codes of base and quote; false
// when it is not a pair.
bool SplitBitfinexPair(const QString& Pair, QString& Base, QString& Quote);
