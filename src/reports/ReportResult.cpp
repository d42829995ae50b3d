#include "reports/ReportResult.h"

TReportResult::TReportResult(const TReportParams& Params) : fParams(Params), fSummary(Params) {
    fParams.Income.clear(); // the page shows the options, not the marks: no copy of them kept
}

void TReportResult::GainRow(const TGainRow& R) {
    fSummary.GainRow(R);
    fRows.push_back({R.Sym, R.Qty, R.Acquired, R.Sold, R.Cost, R.Proceeds, R.Gain, R.Taxable, R.Pool,
                     R.NoPurchase, R.LongTerm, R.Entry ? R.Entry->ID : 0, YearOf(R.Sold)});
}

void TReportResult::IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) {
    fSummary.IncomeRow(Entry, Kind, Value);
}

void TTeeSink::GainRow(const TGainRow& Row) {
    for (TReportSink* S : fSinks)
        S->GainRow(Row);
}

void TTeeSink::TradeRow(const TTradeData& Entry, TExtended Proceeds, TExtended Gain, const QString& Note) {
    for (TReportSink* S : fSinks)
        S->TradeRow(Entry, Proceeds, Gain, Note);
}

void TTeeSink::IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) {
    for (TReportSink* S : fSinks)
        S->IncomeRow(Entry, Kind, Value);
}
