#pragma once

class TExchangeUpdater;

// Order, deposit and withdrawal histories, each read up to its first entry the ledger already holds.
void LoadBittrexTrades(TExchangeUpdater& Updater);
// Trades per pair since the newest Bitfinex trade's second.
void LoadBitfinexTrades(TExchangeUpdater& Updater);
// Transactions (trades, deposits, withdrawals) after the number of Bitstamp entries already held.
void LoadBitstampTrades(TExchangeUpdater& Updater);
