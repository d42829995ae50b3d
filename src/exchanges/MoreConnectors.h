#pragma once

class TExchangeUpdater;

// Trades per pair since the newest Bitfinex trade's second.
void LoadBitfinexTrades(TExchangeUpdater& Updater);
// Transactions (trades, deposits, withdrawals) after the number of Bitstamp entries already held.
void LoadBitstampTrades(TExchangeUpdater& Updater);
// Completed orders of the 30 pairs after the newest CEX entry's second.
void LoadCexTrades(TExchangeUpdater& Updater);
// Fills newest first, page by page, until the newest fill the ledger holds.
void LoadGdaxTrades(TExchangeUpdater& Updater);
// Dealt orders page by page, until the first order the ledger holds or the last page.
void LoadKuCoinTrades(TExchangeUpdater& Updater);
// Trade history of all pairs since the newest Poloniex trade's second.
void LoadPoloniexTrades(TExchangeUpdater& Updater);
