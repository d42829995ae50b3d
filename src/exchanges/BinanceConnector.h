#pragma once

class TExchangeUpdater;

// Starts a load of the user's Binance trades, pair by pair, from the trade after the newest one in the
// ledger, page by page.
void LoadBinanceTrades(TExchangeUpdater& Updater);

inline constexpr int BinancePageLimit = 1000;
