#pragma once

class TExchangeUpdater;
class TLoadContext;
class TRESTConnection;
class TCdpKey;

// Coinbase Advanced Trade: fills of all products, cursor by cursor, from the newest fill's moment; then
// the app's transactions of every account.
void LoadCoinbaseTrades(TExchangeUpdater& Updater);
// Sends and receives, deposits and withdrawals of money, rewards and interest, the app's buys, sells
// and conversions: the transactions of every account since the since point, with the same key.
void LoadCoinbaseMovements(TLoadContext& Load, TRESTConnection& C, const TCdpKey& Key);
// What the account holds: the balance of each of its accounts (wallets and money accounts).
void AskCoinbaseBalances(TLoadContext& Load);
