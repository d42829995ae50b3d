#pragma once

#include "exchanges/RequestToolkit.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class TExchangeUpdater;
class TLoadContext;

// KuCoin's current API: its KC-API-SIGN of "timestamp + METHOD + path with query + body", and its
// KC-API-PASSPHRASE of the pass phrase: base64 of HMAC-SHA256 with the secret.
QString KuCoinSign(const QString& Text, const QString& Secret);
// KuCoin's high-frequency fills per pair, newest first, back to the newest fill the ledger holds.
void LoadKuCoinFills(TExchangeUpdater& Updater);
// A signed GET of Path ("/api/v1/...") with Params in that order: the answer's "data" (an object, or a
// list for the accounts), or nothing after a recorded error.
std::optional<TJson> KuCoinGet(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                               const std::vector<std::pair<QString, QString>>& Params);
// The account's deposits and withdrawals since their since points, up to Now (Unix ms).
void LoadKuCoinMovements(TLoadContext& Load, TRESTConnection& C, std::int64_t Now);
// What the account holds: its funding (main) and trading accounts, and its Earn holdings.
void AskKuCoinBalances(TLoadContext& Load);
