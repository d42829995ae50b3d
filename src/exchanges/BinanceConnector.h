#pragma once

#include "exchanges/RequestToolkit.h"

class TExchangeUpdater;

// Starts a load of the user's Binance trades, pair by pair, from the trade after the newest one in the
// ledger, page by page.
void LoadBinanceTrades(TExchangeUpdater& Updater);

inline constexpr int BinancePageLimit = 1000;

// A request with the X-MBX-APIKEY header; its "signature": hex HMAC-SHA256 of the query with the secret.
void PrepareBinanceRequest(TRESTConnection& C, const QString& Resource, const TExchangeCredentials& Binance);
void SignBinanceQuery(TRESTConnection& C, const QString& Query, const TExchangeCredentials& Binance);
// The exchange's clock, in ms: requests are signed with its time, not ours.
QString GetBinanceServerTime(TRESTConnection& C, const TExchangeCredentials& Binance);
