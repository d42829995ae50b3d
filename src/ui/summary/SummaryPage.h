#pragma once

#include "core/Ledger.h"
#include "portfolio/ValueSeries.h"
#include "ui/settings/SettingsOwner.h"

#include <QDateTime>
#include <QWidget>

class QChartView;
class QComboBox;
class QLabel;
class QPieSeries;
class TBusyIndicator;
class THistoChart;

// The summary page: the chart's period and subject, the headlines, the value chart with its crosshair
// and the allocation pie. It reads the ledger's holdings and totals; it never changes them.
// What the Summary page says while the ledger is empty.
inline const QString EmptyLedgerText =
    QStringLiteral("Your ledger is empty. Add an exchange's key under Settings and its trades are loaded, "
                   "bring in an exchange's export file with Import on the Trades page, or type your trades "
                   "into the Deposits, Withdrawals and Trades pages.");

class TSummaryPage : public QWidget, public TSettingsOwner {
    Q_OBJECT
  public:
    TSummaryPage(const TLedger& Ledger, QWidget* Parent = nullptr);
    // The page's choices from the settings and back.
    void ApplySettings(const TSettings& S) override;
    void StoreSettings(TSettings& S) const override;

    // Selects the chart's item named Text (without regard to case): "Portfolio value" or a coin.
    // False when no item has that name; then nothing changes.
    bool SelectChartValue(const QString& Text);
    bool CoinSelected() const;
    // Offers every coin of the holdings in the chart's subject list.
    void AddCoinItems(const TFundsList& Funds);
    // False (and nothing drawn) when there are no values.
    bool DrawHistoChart(const QString& Sym, const TGraphParams& Params, const TResAr& BTCValues,
                        const TResAr& FIATValues, const QDateTime& Now);
    void DrawAllocationPie();
    void SeriesNoData();
    void SeriesStarted();
    // The first start: nothing known yet, the indicators turn.
    void ShowStarting();
    void ClearValueSeries();

    QComboBox* ChartModeCombo = nullptr;
    QComboBox* ChartValueCombo = nullptr;
    QLabel* CurFIATLbl = nullptr;
    QLabel* CurBTCLbl = nullptr;
    QLabel* CursorValueLbl = nullptr;
    THistoChart* HistoChart = nullptr;
    QChartView* PortfolioChart = nullptr;
    QPieSeries* Series3 = nullptr;
    QLabel* NoDataChartLbl = nullptr;
    QLabel* NoDataPortfolioLbl = nullptr;
    TBusyIndicator* ChartAnim = nullptr;
    TBusyIndicator* SumAnim = nullptr;       // while a valuation and its series run
    TBusyIndicator* PortfolioAnim = nullptr; // until the first valuation ends

  Q_SIGNALS:
    // The period or the subject of the chart changed: its series must be fetched again.
    void ChartChoiceChanged();

  protected:
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

  private:
    void FollowPalettes();
    const TLedger& fLedger;
};
