#pragma once

#include <QByteArray>
#include <QString>

class TExchangeUpdater;
class TLoadContext;

// Starts a load of the user's closed Kraken orders since the newest Kraken trade in the ledger.
void LoadKrakenTrades(TExchangeUpdater& Updater);
// What the account holds, from /0/private/Balance: spot, staked and earn wallets, each to its coin.
void AskKrakenBalances(TLoadContext& Load);

// "API-Sign": Base64 of HMAC-SHA512, keyed with the decoded secret, over the path followed by the
// SHA-256 of nonce and form text.
QString SignKrakenRequest(const QString& Path, const QString& Nonce, const QString& PostData,
                          const QString& Secret);
