#pragma once

#include "core/ExchangeBalances.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// What the exchanges said the account holds beside what the ledger holds there, exchange by exchange,
// with the time of each exchange's figures. Differences and holdings below 0 are marked, and each
// says what it usually means. It only tells: nothing here changes the ledger.
class TBalancesPage : public QWidget {
    Q_OBJECT
  public:
    explicit TBalancesPage(QWidget* Parent);
    void Show(const TBalanceCheck& Check);

    // Asks the enabled exchanges for their balances now, without loading entries.
    QPushButton* AskBtn = nullptr;
    // One line per exchange (its figures' time and how many coins agree), its coins beneath it:
    // Symbol, Ledger, Exchange, Difference.
    QTreeWidget* Table = nullptr;
    // Shown while no exchange's balances are known.
    QLabel* EmptyLbl = nullptr;
    // History that is missing: a coin below 0 on an exchange, asked or not.
    QLabel* MissingLbl = nullptr;

  Q_SIGNALS:
    void AskClicked();
};
