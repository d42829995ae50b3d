#pragma once

#include "reports/YearSummary.h"

#include <QByteArray>
#include <vector>

// One row of the result as the report page shows it: a slice of a disposal.
struct TResultRow {
    QString Sym;
    TExtended Qty = 0;
    TDateTime Acquired = 0;
    TDateTime Sold = 0;
    TExtended Cost = 0;
    TExtended Proceeds = 0;
    TExtended Gain = 0;
    TExtended Taxable = 0;
    QString Pool;
    bool NoPurchase = false;
    bool LongTerm = false;
    std::int32_t EntryId = 0;
    int Year = 0; // sold in
};

// What a report pass found, kept whole after it for the page to show: the slices, the yearly summary
// and what could not be computed, each naming its entry by ID (the ledger may change afterwards).
class TReportResult : public TReportSink {
  public:
    explicit TReportResult(const TReportParams& Params);
    void GainRow(const TGainRow& Row) override;
    void IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) override;

    const TReportParams& Params() const { return fParams; }
    const std::vector<TResultRow>& Rows() const { return fRows; }
    std::vector<TYearFigures> Years() const { return fSummary.Years(); }
    std::vector<TShortfall> Shortfalls;
    std::vector<TMissingPriceAt> MissingPrices;
    // The report in its layout, as written: what "Save CSV…" writes again.
    QByteArray Csv;
    int CsvRows = 0;

  private:
    TReportParams fParams;
    TYearSummary fSummary;
    std::vector<TResultRow> fRows;
};

// Hands every row to each of several sinks.
class TTeeSink : public TReportSink {
  public:
    TTeeSink(std::initializer_list<TReportSink*> Sinks) : fSinks(Sinks) {}
    void GainRow(const TGainRow& Row) override;
    void TradeRow(const TTradeData& Entry, TExtended Proceeds, TExtended Gain, const QString& Note) override;
    void IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) override;

  private:
    std::vector<TReportSink*> fSinks;
};
