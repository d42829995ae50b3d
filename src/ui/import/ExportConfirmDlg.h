#pragma once

#include "import/exports/ExportImport.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// Before a recognised export is added: what the file is ("Kraken trades export: 412 trades") and its
// first entries as the grid will show them.
class TExportConfirmDlg : public QDialog {
    Q_OBJECT
  public:
    TExportConfirmDlg(const TExportFormat& Format, const TConvertedExport& Converted,
                      QWidget* Parent = nullptr);

    QLabel* WhatLbl = nullptr;
    QTableWidget* PreviewGrid = nullptr;
    QPushButton* ImportBtn = nullptr;
};
