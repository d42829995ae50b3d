#pragma once

#include "exchanges/ExchangeUpdater.h"

#include <QTextStream>
#include <functional>

// What the command line shows of an update or a balance request: progress on a terminal, the ledger
// saved at the end, income marked, balances kept; each hook only where the command has one.
class TCliUpdateView : public TExchangeUpdateView {
  public:
    std::function<void()> Save;
    std::function<void(const TIncomeList&)> Income;
    std::function<void(const TExchangeBalances&)> Balances;
    // Progress goes here when set (standard error on a terminal).
    QTextStream* Progress = nullptr;

    void SaveLedger() override {
        if (Save)
            Save();
    }
    void MarkIncome(const TIncomeList& Marks) override {
        if (Income)
            Income(Marks);
    }
    void BalancesAsked(const TExchangeBalances& B) override {
        if (Balances)
            Balances(B);
    }
    void ExchangeUpdateProgress(int Done, int Total) override;
    void ExchangeUpdateBusy(bool Busy) override;

  private:
    bool fShown = false;
};
