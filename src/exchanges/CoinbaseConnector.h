#pragma once

class TExchangeUpdater;

// Coinbase Advanced Trade: fills of all products, cursor by cursor, from the newest fill's moment.
void LoadCoinbaseTrades(TExchangeUpdater& Updater);
