#pragma once

#include "ui/widgets/PageButton.h"

#include <QWidget>
#include <array>

class QLabel;
class QPushButton;
class TBusyIndicator;

// The menu column on the left: the totals, one button per page (pressed on mouse-down), the busy
// indicators of the valuation and of the exchange loads, About and Donate.
class TMenuPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Width = 178;
    explicit TMenuPanel(QWidget* Parent);

    QLabel* FIATLbl = nullptr;
    QLabel* BTCLbl = nullptr;
    // In page order: Summary, Deposits, Withdrawals, Trades, Report, Settings, About, Balances (shown
    // after Report).
    std::array<TPageButton*, 8> PageButtons{};
    // The buttons in the order shown, as Ctrl+1 … Ctrl+8 and Ctrl+Tab go through them.
    std::array<TPageButton*, 8> ShortcutOrder{};
    TBusyIndicator* FundsAnim = nullptr;  // from start-up until the first valuation ends
    TBusyIndicator* TradesAnim = nullptr; // while exchanges load
    QPushButton* DonateBtn = nullptr;

  Q_SIGNALS:
    void PagePressed(TPageButton* Button);
    void DonateClicked();
};
