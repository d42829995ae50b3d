#pragma once

class TExchangeUpdater;

// Poloniex's current API: trades of all pairs in windows of at most 180 days from the newest trade on.
void LoadPoloniexFills(TExchangeUpdater& Updater);
