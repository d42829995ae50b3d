#pragma once

#include <QString>

class TExchangeUpdater;

// Connectors of the exchanges' APIs as they answer today. Each load keeps its fills until every page
// has arrived and continues from the newest entry of its exchange.

// Coinbase Advanced Trade: fills of all products, cursor by cursor, from the newest fill's moment.
void LoadCoinbaseTrades(TExchangeUpdater& Updater);
// KuCoin's KC-API-SIGN of "timestamp + METHOD + path with query + body", and its KC-API-PASSPHRASE of
// the pass phrase: base64 of HMAC-SHA256 with the secret.
QString KuCoinSign(const QString& Text, const QString& Secret);
// KuCoin's high-frequency fills per pair, newest first, back to the newest fill the ledger holds.
void LoadKuCoinFills(TExchangeUpdater& Updater);
// Poloniex's trades of all pairs in windows of at most 180 days from the newest trade on.
void LoadPoloniexFills(TExchangeUpdater& Updater);
// Bitfinex's trades of all pairs, oldest first, from the newest trade's millisecond on.
void LoadBitfinexFills(TExchangeUpdater& Updater);
// Bitstamp's transactions signed with the X-Auth headers, any currency and pair.
void LoadBitstampTransactions(TExchangeUpdater& Updater);
