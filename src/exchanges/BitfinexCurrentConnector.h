#pragma once

#include "exchanges/RequestToolkit.h"

#include <optional>

class TExchangeUpdater;
class TLoadContext;

// Bitfinex's current API: trades of all pairs, oldest first, from the newest trade's millisecond on,
// then the account's movements and rewards.
void LoadBitfinexFills(TExchangeUpdater& Updater);
// A signed POST of Body to v2/auth/r/<Path>: the answer's list, or nothing after a recorded error.
std::optional<TJson> BitfinexPost(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                                  const TJson& Body);
// Deposits and withdrawals, and the ledger's staking and lending payments, since their since points.
void LoadBitfinexMovements(TLoadContext& Load, TRESTConnection& C);
// What the exchange (spot) and funding wallets hold.
void AskBitfinexBalances(TLoadContext& Load);
