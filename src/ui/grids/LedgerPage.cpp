#include "ui/grids/LedgerPage.h"

#include "settings/SettingsSchema.h"
#include "ui/desktop/ErrorDisplay.h"
#include "ui/grids/GridLayout.h"
#include "ui/grids/LedgerGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString PageName(TGridKind Kind) {
    switch (Kind) {
    case TGridKind::Deposits:
        return QStringLiteral("DepositsPanel");
    case TGridKind::Withdrawals:
        return QStringLiteral("WithdrawPanel");
    default:
        return QStringLiteral("TradesPanel");
    }
}
} // namespace

TLedgerPage::TLedgerPage(TLedger& Ledger, TGridKind Kind, QWidget* Parent)
    : QWidget(Parent), fLedger(Ledger), fKind(Kind) {
    setObjectName(PageName(Kind));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    Grid = new TLedgerGrid(fLedger, Kind, this);
    L->addWidget(Grid);
    auto* Buttons = new QHBoxLayout();
    auto* Add = new QPushButton(QStringLiteral("+"), this);
    Add->setToolTip(QStringLiteral("Add a row (Insert)"));
    auto* Delete = new QPushButton(QStringLiteral("\u2212"), this);
    Delete->setToolTip(QStringLiteral("Delete the selected rows (Delete)"));
    for (QPushButton* B : {Add, Delete})
        B->setFixedWidth(36);
    connect(Add, &QPushButton::clicked, this, GuardedSlot(this, [this] { Grid->AddGridRow(); }));
    connect(Delete, &QPushButton::clicked, this,
            GuardedSlot(this, [this] { Grid->AskAndDeleteSelectedRows(); }));
    Grid->ConfirmDelete = [this](int Entries) {
        const QString What =
            Entries == 1 ? QStringLiteral("this entry") : QStringLiteral("these %1 entries").arg(Entries);
        return QMessageBox::question(this, QApplication::applicationName(),
                                     QStringLiteral("Delete %1 from the ledger?").arg(What),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    ImportBtn = new QPushButton(QStringLiteral("Import"), this);
    ImportBtn->setToolTip(QStringLiteral("Import entries from a CSV file"));
    connect(ImportBtn, &QPushButton::clicked, this, &TLedgerPage::ImportClicked);
    Buttons->addWidget(Add);
    Buttons->addWidget(Delete);
    Buttons->addWidget(ImportBtn);
    Buttons->addStretch();
    L->addLayout(Buttons);
    fLedgerActions = {Grid, Add, Delete, ImportBtn};
    if (Kind != TGridKind::Trades)
        return;
    LoadExchangeTradesBtn = new QPushButton(QStringLiteral("Load from exchange"), this);
    connect(LoadExchangeTradesBtn, &QPushButton::clicked, this, &TLedgerPage::LoadFromExchangesClicked);
    Buttons->addWidget(LoadExchangeTradesBtn);
    PrevTradesBtn = new QPushButton(QStringLiteral("<"), this);
    PrevTradesBtn->setToolTip(QStringLiteral("Older trades"));
    NextTradesBtn = new QPushButton(QStringLiteral(">"), this);
    NextTradesBtn->setToolTip(QStringLiteral("Newer trades"));
    for (QPushButton* B : {PrevTradesBtn, NextTradesBtn}) {
        B->setFixedWidth(36); // as narrow as + and −, so that the row fits the first window
        Buttons->addWidget(B);
    }
    connect(PrevTradesBtn, &QPushButton::clicked, this,
            GuardedSlot(this, [this] { SetTradesPage(fTradesPage + 1); }));
    connect(NextTradesBtn, &QPushButton::clicked, this,
            GuardedSlot(this, [this] { SetTradesPage(fTradesPage - 1); }));
}

void TLedgerPage::Fill() {
    const bool Trades = fKind == TGridKind::Trades;
    const int PageStart = Trades ? TradesPageStart(fLedger, fTradesPage) : 0;
    Grid->Model().SetEntries(GridEntries(fLedger, fKind, PageStart));
    if (Trades)
        PrevTradesBtn->setEnabled(PageStart > 0);
}

void TLedgerPage::Clear() {
    Grid->Model().SetEntries({});
}

void TLedgerPage::SetTradesPage(int Page) {
    if (Page < 1 || fKind != TGridKind::Trades)
        return;
    NextTradesBtn->setEnabled(Page > 1);
    if (Page != fTradesPage) {
        fTradesPage = Page;
        Fill();
    }
}

bool TLedgerPage::ShowEntry(std::int32_t Id) {
    const auto Find = [this, Id] {
        for (int Row = 0; Row < Grid->RowCount(); ++Row)
            if (const TTradeData* E = Grid->Model().EntryAt(Row); E && E->ID == Id)
                return Row;
        return -1;
    };
    int Row = Find();
    if (Row < 0 && fKind == TGridKind::Trades) {
        // Pages count from the newest end: the entry's page follows from the trades after it.
        int Newer = 0;
        bool Found = false;
        fLedger.TradesList.ScanBackwards([&](int, const TTradeData* T) {
            if (T->IsDeposit || T->IsWithdrawal)
                return false;
            ++Newer;
            Found = T->ID == Id;
            return Found;
        });
        if (Found) {
            const int Page = (Newer + TradesPageSize - 1) / TradesPageSize;
            for (const int Try : {Page, Page - 1, Page + 1}) {
                SetTradesPage(std::max(Try, 1));
                if ((Row = Find()) >= 0)
                    break;
            }
        }
    }
    if (Row < 0)
        return false;
    Grid->SetCurrentRow(Row);
    Grid->SelectRow(Row);
    Grid->scrollTo(Grid->Model().index(Row, 0));
    Grid->setFocus();
    return true;
}

void TLedgerPage::DisablePaging() {
    if (fKind != TGridKind::Trades)
        return;
    PrevTradesBtn->setEnabled(false);
    NextTradesBtn->setEnabled(false);
}

void TLedgerPage::ApplySettings(const TSettings& S) {
    const std::vector<int>& Widths = S.ColumnWidths[static_cast<size_t>(fKind) - 1];
    for (size_t C = 0; C < Widths.size(); ++C)
        Grid->setColumnWidth(static_cast<int>(C), Widths[C]);
    Grid->FitCommentColumn();
}

void TLedgerPage::StoreSettings(TSettings& S) const {
    std::vector<int>& Widths = S.ColumnWidths[static_cast<size_t>(fKind) - 1];
    for (size_t C = 0; C < Widths.size(); ++C)
        Widths[C] = Grid->columnWidth(static_cast<int>(C));
}
