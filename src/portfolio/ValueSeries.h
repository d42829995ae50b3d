#pragma once

#include "core/Ledger.h"
#include "market/PriceService.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TBackgroundWork;

enum class TGraphMode : std::uint8_t { Minute = 0, Hour = 1, Day = 2 };

// The points of a series: t(i) = StartDate + i × Aggr units, i = 0 … Limit; the last one is now.
struct TGraphParams {
    TGraphMode Mode = TGraphMode::Day;
    QString Fmt;       // axis label format: "HH:mm", "dd HH:mm" or the short date
    int Aggr = 1;      // base units per point
    int Limit = 168;   // points - 1
    double IncVal = 1; // one base unit in days
    TDateTime StartDate = 0;
};

// Chart modes: 0 Hour, 1 Day, 2 Week, 3 Month, 4 Year, 5 Total. StartDate is the first ledger entry's
// date for the portfolio (the period never starts before it) or 0 for a single coin.
TGraphParams CalcGraphParams(int ChartMode, TDateTime StartDate, const QDateTime& Now);

// Quantity of each coin held at each point, built from the ledger in date order.
using TQtyList = std::vector<std::pair<QString, TResAr>>;
TQtyList BuildQtySeries(const TLedger& Ledger, const TGraphParams& Params);

// Adds a coin's quantities times its closes to Totals, the closes aligned from the newest point back. A
// point where the coin is held but has no close cannot be valued: it becomes NaN, and the chart leaves
// it out rather than draw it too low.
void AddToTotals(TResAr& Totals, const TResAr& Quantities, const TResAr& Closes);

// What a series update hands to the window, on the user-interface thread.
class TValueSeriesView {
  public:
    virtual ~TValueSeriesView() = default;
    virtual void SeriesNoData() {}
    virtual void SeriesStarted() {}
    virtual void CoinValuesChanged() {}
    // Sym empty: the portfolio.
    virtual void SeriesReady(const QString& Sym, const TGraphParams& Params, const TResAr& BTCValues,
                             const TResAr& FIATValues) {}
    // The portfolio update ended while a coin is selected: the coin's series is due instead of the
    // portfolio's.
    virtual bool CoinSelected() const { return false; }
    virtual void CoinSeriesDue() {}
};

// Portfolio value and single-coin price series, fetched in the background.
class TValueSeries {
  public:
    TValueSeries(TLedger& Ledger, TBackgroundWork& Work, TPriceService& Prices, TValueSeriesView& View);

    void UpdateHistoValues(int ChartMode);
    void UpdateHistoValueSym(const QString& Sym, int ChartMode);

    // The clock and the pause between coins; tests pin them.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    int CoinPauseMs = 150;

  private:
    TLedger& fLedger;
    TBackgroundWork& fWork;
    TPriceService& fPrices;
    TValueSeriesView& fView;
};
