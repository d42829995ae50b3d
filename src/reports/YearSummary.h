#pragma once

#include "reports/GainsEngine.h"

#include <map>
#include <vector>

// One calendar year of a report, in FIAT.
struct TYearFigures {
    int Year = 0;
    int Disposals = 0;
    TExtended Proceeds = 0;
    TExtended Cost = 0;
    TExtended Gains = 0;  // the positive rows
    TExtended Losses = 0; // the negative rows
    TExtended Net = 0;
    TExtended ShortTermNet = 0; // rows held within the tax-free period (all, when there is none)
    TExtended LongTermNet = 0;
    TExtended Taxable = 0; // the short-term net, or 0 below the yearly limit
    TExtended Income = 0;
    TExtended WithoutKnownPurchase = 0; // proceeds of what the lots did not cover
};

// The calendar year of a local date-time.
int YearOf(TDateTime Date);

// Adds up the rows of a report pass by the year they were sold in, and its income by the year received.
class TYearSummary : public TReportSink {
  public:
    explicit TYearSummary(const TReportParams& Params);
    void GainRow(const TGainRow& Row) override;
    void IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) override;
    // Every year of the period (of the rows and income, where the period is open), the limit applied.
    std::vector<TYearFigures> Years() const;

  private:
    TYearFigures& Year(TDateTime Date);
    TReportParams fParams;
    std::map<int, TYearFigures> fYears;
    const TTradeData* fLastDisposal = nullptr;
};
