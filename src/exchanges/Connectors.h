#pragma once

#include "net/ExchangeRegistry.h"

class TExchangeUpdater;

// The load procedure of each exchange, in registry order; where there is a choice, of the chosen API.
std::array<TExchangeRefreshProc, ExchangeCount> ExchangeLoaders(TExchangeUpdater& Updater);
