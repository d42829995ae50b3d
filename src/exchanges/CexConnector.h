#pragma once

class TExchangeUpdater;

// CEX: completed orders of the 30 pairs after the newest CEX entry's second.
void LoadCexTrades(TExchangeUpdater& Updater);
