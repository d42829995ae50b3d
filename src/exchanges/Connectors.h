#pragma once

#include "net/ExchangeRegistry.h"

class TExchangeUpdater;

// The load procedure of each exchange, in registry order; where there is a choice, of the chosen API.
std::array<TExchangeRefreshProc, ExchangeCount> ExchangeLoaders(TExchangeUpdater& Updater);

class TLoadContext;
// Asks the exchange for the account's balances (TLoadContext::AddBalance); nothing where the API has
// no such request.
using TBalanceAsker = void (*)(TLoadContext&);
TBalanceAsker BalanceAsker(int Exchange, TExchangeAPI API);
