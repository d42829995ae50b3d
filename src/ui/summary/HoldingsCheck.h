#pragma once

#include "core/ExchangeBalances.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class TLedger;

// Checks the ledger's holdings on each exchange whenever they or the exchanges' balances change: once
// the changes settle, one pass adds up the exchanges' holdings and compares them with the balances.
// History that is missing (a coin below 0 on an exchange) is told when it differs from what was said
// last; the whole check goes to Checked.
class THoldingsCheck : public QObject {
    Q_OBJECT
  public:
    THoldingsCheck(const TLedger& Ledger, std::function<void(const QStringList& Gaps)> Tell, QObject* Parent);
    // The exchanges' last balances, asked at each check.
    std::function<std::vector<TExchangeBalances>()> Balances;
    std::function<void(const TBalanceCheck&)> Checked;
    void HoldingsChanged() { fSettle.start(); }
    void BalancesChanged() { fSettle.start(); }
    const QStringList& Gaps() const { return fGaps; }
    const TBalanceCheck& Last() const { return fLast; }

  private:
    void Check();
    const TLedger& fLedger;
    std::function<void(const QStringList&)> fTell;
    QTimer fSettle;
    QStringList fGaps;
    TBalanceCheck fLast;
};
