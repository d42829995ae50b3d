#pragma once

class TExchangeUpdater;

// Poloniex's legacy API: trade history of all pairs since the newest Poloniex trade's second.
void LoadPoloniexTrades(TExchangeUpdater& Updater);
