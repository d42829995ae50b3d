#pragma once

#include "exchanges/ExchangeRegistry.h"

class TExchangeUpdater;

// The load procedure of each of the nine exchanges, in registry order.
std::array<TExchangeRefreshProc, ExchangeCount> ExchangeLoaders(TExchangeUpdater& Updater);
