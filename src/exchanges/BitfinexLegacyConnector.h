#pragma once

class TExchangeUpdater;

// Bitfinex's legacy API: trades per pair since the newest Bitfinex trade's second.
void LoadBitfinexTrades(TExchangeUpdater& Updater);
