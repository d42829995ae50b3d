#pragma once

#include "exchanges/RequestToolkit.h"
#include "net/RESTConnection.h"

#include <QStringList>

// The pairs to propose for Binance's trades: the assets the account holds (its spot balances) or has
// ever moved (Assets: the coins of the ledger's Binance deposits, withdrawals and rewards), paired
// with the quote assets among them that the exchange lists, kept where the exchange reports trades of
// the account. Nothing is changed: the user confirms the list.
struct TPairSearch {
    QStringList Pairs; // "ETHBTC", as the pairs setting takes them
    int Requests = 0;
    int Weight = 0; // the request weight spent, as the exchange counts it
    QString Error;  // in words; the pairs are then not to be used
};
TPairSearch FindBinancePairs(const TExchangeCredentials& Credentials, const QStringList& Assets,
                             const TCancelFlag& Cancel);

// The pairs setting's items as the exchange writes them ("ETH/BTC, bnb-btc" → ETHBTC, BNBBTC), and those
// of Found it does not hold yet.
struct TPairChoice {
    QStringList Held, New;
};
TPairChoice SplitFoundPairs(const QString& PairsSetting, const QStringList& Found);

// The coins of the ledger's entries of an exchange, sorted: what the account ever moved or traded.
class TLedger;
QStringList ExchangeCoins(const TLedger& Ledger, const QString& Exchange);
