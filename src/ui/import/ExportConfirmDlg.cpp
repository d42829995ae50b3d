#include "ui/import/ExportConfirmDlg.h"

#include "ui/grids/GridLayout.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TExportConfirmDlg::TExportConfirmDlg(const TExportFormat& Format, const TConvertedExport& Converted,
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
    WhatLbl = new QLabel(What, this);
    WhatLbl->setWordWrap(true);
    L->addWidget(WhatLbl);
    constexpr int Shown = 6; // date, side, pair, quantity, price, fee
    const auto& Columns = GridColumns(TGridKind::Trades);
    PreviewGrid = new QTableWidget(this);
    PreviewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewGrid->verticalHeader()->hide();
    PreviewGrid->setColumnCount(Shown);
    for (int C = 0; C < Shown; ++C)
        PreviewGrid->setHorizontalHeaderItem(C, new QTableWidgetItem(Columns[static_cast<size_t>(C)].Header));
    const int Rows = static_cast<int>(std::min<size_t>(Converted.Entries.size(), 10));
    PreviewGrid->setRowCount(Rows);
    for (int R = 0; R < Rows; ++R)
        for (int C = 0; C < Shown; ++C)
            PreviewGrid->setItem(R, C,
                                 new QTableWidgetItem(RowCellText(
                                     TGridKind::Trades, *Converted.Entries[static_cast<size_t>(R)], C)));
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
