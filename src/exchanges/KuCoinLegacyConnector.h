#pragma once

class TExchangeUpdater;

// KuCoin's legacy API: dealt orders page by page, until the first order the ledger holds or the last
// page.
void LoadKuCoinTrades(TExchangeUpdater& Updater);
