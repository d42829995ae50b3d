#pragma once

class TExchangeUpdater;

// Bitfinex's current API: trades of all pairs, oldest first, from the newest trade's millisecond on.
void LoadBitfinexFills(TExchangeUpdater& Updater);
