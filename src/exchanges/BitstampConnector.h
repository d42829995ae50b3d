#pragma once

class TExchangeUpdater;
class TLoadContext;

// Bitstamp's two APIs share the transaction format and its paging, so both live here.
// Current: transactions signed with the X-Auth headers, any currency and pair.
void LoadBitstampTransactions(TExchangeUpdater& Updater);
// Legacy: transactions (trades, deposits, withdrawals) after the number of Bitstamp entries held.
void LoadBitstampTrades(TExchangeUpdater& Updater);
// What the account holds (the current API's account balances, in total).
void AskBitstampBalances(TLoadContext& Load);
