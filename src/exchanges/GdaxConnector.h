#pragma once

#include "exchanges/RequestToolkit.h"

class TExchangeUpdater;
class TLoadContext;

// GDAX: fills newest first, page by page, until the newest fill the ledger holds.
void LoadGdaxTrades(TExchangeUpdater& Updater);
// What the key's profile holds: the balance of each of its accounts (GET /accounts).
void AskGdaxBalances(TLoadContext& Load);

// The request for fills with its CB-ACCESS headers, and its CB-ACCESS-SIGN: base64 of HMAC-SHA256,
// keyed with the decoded secret, over the message.
void PrepareGdaxRequest(TRESTConnection& C, const QString& Timestamp, const TExchangeCredentials& Gdax);
void SignGdaxRequest(TRESTConnection& C, const QString& Message, const TExchangeCredentials& Gdax);
