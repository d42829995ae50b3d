#pragma once

#include "net/RESTConnection.h"
#include "reports/GainsEngine.h"
#include "ui/settings/SettingsOwner.h"

#include <QDate>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TBusyIndicator;
class TPriceService;
class TReportResultView;

// The report page: kind, time frame, tax-free period, matching order, target file, Generate.
class TReportPanel : public QWidget, public TSettingsOwner {
    Q_OBJECT
  public:
    explicit TReportPanel(QWidget* Parent = nullptr);

    // The page's choices from the settings and back.
    void ApplySettings(const TSettings& S) override;
    void StoreSettings(TSettings& S) const override;

    void FillReportTimeFrames(const QDate& Today);
    void ReportModeComboChange();
    void ReportTimeComboChange();
    void FileEditChange();
    void BrowseBtnClick();

    // The report arguments as the controls give them, for a report started today.
    TReportParams Params(const QDate& Today) const;
    QString FileName() const;
    // What in the controls cannot be a report's option, in words; empty when all can.
    QString OptionsProblem() const;
    bool OpenFile() const;
    // Writes the report the controls describe: the button waits, the status line shows the price
    // fetching with a Cancel, Pump lets the window breathe. Closing: the window is closing already.
    // True when the file was written.
    bool Generate(TLedger& Ledger, TPriceService& Prices, QStatusBar* Status,
                  const std::function<void()>& Pump, bool Closing);
    // Stops a report that runs at its next request (the window closes).
    void CancelRunning();

    QComboBox* ReportModeCombo = nullptr;
    QComboBox* ReportTimeCombo = nullptr;
    QLabel* DateFromLbl = nullptr;
    QDateEdit* DateFromEdit = nullptr;
    QLabel* DateToLbl = nullptr;
    QDateEdit* DateToEdit = nullptr;
    QLabel* TaxFreeLbl = nullptr;
    QLineEdit* TaxFreeEdit = nullptr;
    QLabel* TaxFreeMonthsLbl = nullptr;
    QCheckBox* NoTaxFreeCheck = nullptr;
    QLabel* ExemptLbl = nullptr;
    QLineEdit* ExemptEdit = nullptr;
    QComboBox* OrderCombo = nullptr;
    QComboBox* LotsCombo = nullptr;
    QCheckBox* TransfersCheck = nullptr;
    QLineEdit* FileEdit = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QCheckBox* OpenReportCheck = nullptr;
    QPushButton* GenReportBtn = nullptr;
    TBusyIndicator* ReportAnim = nullptr;
    // Progress of the price fetching before a report.
    QLabel* ReportStatusLbl = nullptr;
    // What the last report did.
    QLabel* ReportResultLbl = nullptr;
    // What it found: years, sales, what is missing, a chart.
    TReportResultView* ResultView = nullptr;
    // The transfers the user paired or ruled out by hand.
    std::function<TTransferChoices()> TransferChoices;
    // The deposits marked as income.
    std::function<TIncomeMarks()> IncomeMarks;
  Q_SIGNALS:
    void GenerateClicked();

  private:
    TCancelFlag fCancel; // while a report runs
};
