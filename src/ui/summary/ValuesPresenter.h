#pragma once

#include "portfolio/ValuationRefresh.h"
#include "portfolio/ValueSeries.h"

#include <functional>

class QLabel;
class QTimer;
class TBusyIndicator;
class TCoinListPanel;
class TLedger;
class TLedgerGrid;
class TLogger;
class TMessageArea;
class TPriceSourcePanel;
class TSummaryPage;

// Shows what the holdings are worth: the totals in the menu column, the coin cards, the allocation pie
// and the value chart, in the FIAT currency chosen. It listens to the valuation and the value series,
// and follows the user's choices of chart and currency.
class TValuesPresenter : public TValuationView, public TValueSeriesView {
  public:
    // The widgets it shows on, and what it needs of the window.
    struct TWidgets {
        TSummaryPage* Summary = nullptr;
        TCoinListPanel* Coins = nullptr;
        QLabel* FIATLbl = nullptr;
        QLabel* BTCLbl = nullptr;
        TBusyIndicator* FundsAnim = nullptr;
        TPriceSourcePanel* PricesBox = nullptr;
        TMessageArea* Messages = nullptr;
        TLedgerGrid* DepositsGrid = nullptr; // its price column names the FIAT currency
        QTimer* FundsTimer = nullptr;
        // Whether the regular valuation may run again now (the window is not closing, no update runs).
        std::function<bool()> MayRefresh;
        // Prices the holdings again at once, when the window is up.
        std::function<void()> PriceAgain;
    };
    TValuesPresenter(TLedger& Ledger, TLogger& Logger) : fLedger(Ledger), fLogger(Logger) {}
    // Before any change is shown; Series and Valuation are the ones that report to this presenter.
    void Attach(TWidgets Widgets, TValueSeries& Series, TValuationRefresh& Valuation);

    void UpdateTotalLabels();
    void RebuildCoinList();
    void ChartModeComboChange();
    // The FIAT currency chosen in the list: the old prices are dropped and the holdings priced again.
    void FIATComboChange();
    // Says, on the Settings page and in the message area, when the reference rates do not cover the
    // FIAT currency and the public source is chosen.
    void ShowFiatNote();

    // TValuationView
    void RefreshStarted() override;
    void RefreshFinished() override;
    void TotalsChanged() override { UpdateTotalLabels(); }

    // TValueSeriesView
    void SeriesNoData() override;
    void SeriesStarted() override;
    void CoinValuesChanged() override;
    void SeriesReady(const QString& Sym, const TGraphParams& Params, const TResAr& BTCValues,
                     const TResAr& FIATValues) override;
    bool CoinSelected() const override;
    void CoinSeriesDue() override { ChartModeComboChange(); }

  private:
    TLedger& fLedger;
    TLogger& fLogger;
    TWidgets fW;
    TValueSeries* fSeries = nullptr;
    TValuationRefresh* fValuation = nullptr;
};
