#pragma once

#include "core/Ledger.h"
#include "ui/settings/SettingsOwner.h"

#include <QWidget>
#include <vector>

class QHBoxLayout;
class QPushButton;
class TLedgerGrid;

// A page of one kind of ledger entry: the grid with its add, delete and import buttons. The trades
// page also pages through the ledger (older and newer trades) and loads from the exchanges.
class TLedgerPage : public QWidget, public TSettingsOwner {
    Q_OBJECT
  public:
    TLedgerPage(TLedger& Ledger, TGridKind Kind, QWidget* Parent = nullptr);
    // The widths of the grid's columns from the settings and back.
    void ApplySettings(const TSettings& S) override;
    void StoreSettings(TSettings& S) const override;

    TGridKind Kind() const { return fKind; }
    // Shows the page's entries from the ledger (for trades: the current page of them).
    void Fill();
    void Clear();
    // Trades: shows the page that starts Page pages from the newest end (1: the newest).
    void SetTradesPage(int Page);
    void DisablePaging();
    // Shows the entry with this ID selected and in view (trades: on the page that holds it). False when
    // the page does not hold it.
    bool ShowEntry(std::int32_t Id);
    // The buttons that change the ledger, disabled while it is busy.
    const std::vector<QWidget*>& LedgerActions() const { return fLedgerActions; }

    TLedgerGrid* Grid = nullptr;
    QPushButton* ImportBtn = nullptr;
    QPushButton* LoadExchangeTradesBtn = nullptr; // trades only
    QPushButton* PrevTradesBtn = nullptr;         // trades only
    QPushButton* NextTradesBtn = nullptr;         // trades only

  Q_SIGNALS:
    void ImportClicked();
    void LoadFromExchangesClicked();

  private:
    TLedger& fLedger;
    TGridKind fKind;
    int fTradesPage = 1;
    std::vector<QWidget*> fLedgerActions;
};
