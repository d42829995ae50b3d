#include "ui/import/ExportConfirmDlg.h"

#include "ui/grids/GridLayout.h"
#include "ui/grids/IncomeColumn.h"
#include "util/NumberFormat.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <unordered_map>

namespace {

// A preview row as what it is: kind (the income's kind for a reward), coin or pair, quantity, price
// (trades only), fee.
QStringList PreviewCells(const TTradeData& E, TIncomeKind Income) {
    const bool Movement = E.IsDeposit || E.IsWithdrawal;
    QString Kind = E.IsDeposit      ? QStringLiteral("Deposit")
                   : E.IsWithdrawal ? QStringLiteral("Withdrawal")
                   : E.IsBuyer      ? QStringLiteral("Buy")
                                    : QStringLiteral("Sell");
    if (Income != TIncomeKind::None)
        Kind = TIncomeColumn::KindTexts()[static_cast<int>(Income)];
    return {RowCellText(TGridKind::Trades, E, 0),
            Kind,
            Movement ? E.SymbolLeft : RowCellText(TGridKind::Trades, E, 2),
            FormatNumber(8, false, E.Qty),
            Movement ? QString() : RowCellText(TGridKind::Trades, E, 4),
            E.CommissionQty != 0 ? RowCellText(TGridKind::Trades, E, 5) : QString()};
}

} // namespace

TExportConfirmDlg::TExportConfirmDlg(const TExportFormat& Format, const TConvertedExport& Converted, int Held,
                                     QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("ExportConfirmDialog"));
    setWindowTitle(QStringLiteral("Import %1").arg(Format.Name));
    resize(720, 380);
    auto* L = new QVBoxLayout(this);
    QString What = QStringLiteral("%1: %2 %3").arg(Format.Name).arg(Converted.Rows).arg(Format.Things);
    if (!Converted.Skipped.empty())
        What += QStringLiteral("; %1 of them cannot be read and will be named after the import")
                    .arg(Converted.Skipped.size());
    if (Held > 0)
        What += QStringLiteral("; the ledger holds %1 of its entries already, which are not added again")
                    .arg(Held);
    WhatLbl = new QLabel(What, this);
    WhatLbl->setWordWrap(true);
    L->addWidget(WhatLbl);
    const QStringList Headers{QStringLiteral("Date"),        QStringLiteral("Kind"),
                              QStringLiteral("Coin / Pair"), QStringLiteral("Quantity"),
                              QStringLiteral("Price"),       QStringLiteral("Fee")};
    PreviewGrid = new QTableWidget(this);
    PreviewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewGrid->verticalHeader()->hide();
    PreviewGrid->setColumnCount(static_cast<int>(Headers.size()));
    PreviewGrid->setHorizontalHeaderLabels(Headers);
    PreviewGrid->setAccessibleName(QStringLiteral("The file's first entries"));
    std::unordered_map<std::int32_t, TIncomeKind> Income;
    for (const auto& [Id, Kind] : Converted.Income)
        Income[Id] = Kind;
    const int Rows = static_cast<int>(std::min<size_t>(Converted.Entries.size(), 10));
    PreviewGrid->setRowCount(Rows);
    for (int R = 0; R < Rows; ++R) {
        const TTradeData& E = *Converted.Entries[static_cast<size_t>(R)];
        const auto Found = Income.find(E.ID);
        const QStringList Cells = PreviewCells(E, Found == Income.end() ? TIncomeKind::None : Found->second);
        for (int C = 0; C < Cells.size(); ++C)
            PreviewGrid->setItem(R, C, new QTableWidgetItem(Cells[C]));
    }
    PreviewGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    L->addWidget(PreviewGrid, 1);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ImportBtn = Buttons->button(QDialogButtonBox::Ok);
    ImportBtn->setText(QStringLiteral("&Import"));
    ImportBtn->setDefault(true);
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    L->addWidget(Buttons);
}
