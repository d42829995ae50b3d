#pragma once

#include "exchanges/RequestToolkit.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

class TExchangeUpdater;
class TLoadContext;

// Poloniex's current API: trades of all pairs in windows of at most 180 days from the newest trade on,
// then the wallets' deposits and withdrawals.
void LoadPoloniexFills(TExchangeUpdater& Updater);
// A signed GET of Path ("/trades"); the answer, or nothing after a recorded error (a status of 400 or
// more is one).
std::optional<TJson> PoloniexGet(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                                 std::map<QString, QString> Params);
// The deposits and withdrawals since their since point, up to Now (Unix ms).
void LoadPoloniexMovements(TLoadContext& Load, TRESTConnection& C, std::int64_t Now);
// What the spot account holds, available and held in orders.
void AskPoloniexBalances(TLoadContext& Load);
