#pragma once

#include "import/exports/ExportImport.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// Before a recognised export is added: what the file is ("Kraken trades export: 412 trades"), how
// many of its entries the ledger holds already, and its first entries as what they are (a deposit as a
// deposit of its coin, a reward with its kind).
class TExportConfirmDlg : public QDialog {
    Q_OBJECT
  public:
    // Held: how many of the entries the ledger holds already.
    TExportConfirmDlg(const TExportFormat& Format, const TConvertedExport& Converted, int Held,
                      QWidget* Parent = nullptr);

    QLabel* WhatLbl = nullptr;
    QTableWidget* PreviewGrid = nullptr;
    QPushButton* ImportBtn = nullptr;
};
