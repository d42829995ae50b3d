#pragma once

#include "reports/ReportResult.h"

#include <QWidget>
#include <functional>
#include <memory>

class QChartView;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class TSalesFilter;
class TSalesModel;
class TYearsModel;

// What the last report found, on the report page: the yearly summary, the sales of the selected year
// (sortable, filtered by coin, with their totals), what is missing, and a chart of the years. A result
// that no longer matches the ledger or the options stays, marked "Out of date: Generate again".
class TReportResultView : public QWidget {
    Q_OBJECT
  public:
    explicit TReportResultView(QWidget* Parent = nullptr);

    void Show(std::shared_ptr<const TReportResult> Result);
    // The ledger or an option changed since the result was made.
    void MarkOutOfDate();
    bool IsOutOfDate() const;
    // Shows the sales of one year (0: every year of the result).
    void SelectYear(int Year);

    QTabWidget* Tabs = nullptr;
    QLabel* OutOfDateLbl = nullptr;
    QTableView* YearsTable = nullptr;
    QComboBox* CoinCombo = nullptr;
    QTableView* SalesTable = nullptr;
    QLabel* SalesTotalsLbl = nullptr;
    QListWidget* MissingList = nullptr;
    QChartView* Chart = nullptr;
    QPushButton* SaveCsvBtn = nullptr;
    QPushButton* SavePdfBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QLabel* SavedLbl = nullptr;
    // Test seam: asks where to save the PDF or the CSV file; empty when the user cancels.
    std::function<QString()> ChoosePdfFile;
    std::function<QString()> ChooseCsvFile;

    // Writes the report in its layout to FileName and says so, offering to open its folder.
    bool SaveCsv(const QString& FileName);

    // Writes the result as a PDF to FileName and says so; false when it could not be written.
    bool SavePdf(const QString& FileName);

  Q_SIGNALS:
    // The user asked to see the entry with this ID (a missing price's or purchase's).
    void OpenEntry(std::int32_t EntryId);

  private:
    void FillCoins();
    void FillMissing();
    void DrawChart();
    void UpdateTotals();
    void PrintResult();
    std::shared_ptr<const TReportResult> fResult;
    TYearsModel* fYears = nullptr;
    TSalesModel* fSales = nullptr;
    TSalesFilter* fFilter = nullptr;
};
