#pragma once

#include "exchanges/ExchangeUpdater.h"
#include "support/FakeCurrentExchanges.h"

#include <QString>

// The Coinbase key every test's fake verifies, made once per run.
const TTestEcKey& TestCoinbaseKey();
inline const char* const TestCoinbaseKeyName = "organizations/o-1/apiKeys/k-1";
// The secret the fakes of Kraken and Coinbase Exchange take: base64, as those exchanges give theirs.
inline const char* const TestBase64Secret = "czJz";

// Makes the updater's exchanges anew with only Index enabled, on its current API at BaseURL, with the
// keys its fake takes: key "k", secret "s" (TestBase64Secret for Kraken and Coinbase Exchange, the
// CDP key for Coinbase), pass phrase "phrase".
TExchangeData& UseCurrentExchange(TExchangeUpdater& Updater, TExchangeUpdater::TExchanges& Exchanges,
                                  int Index, const QString& BaseURL);
