#include "reports/YearSummary.h"

#include <QDate>
#include <cmath>

int YearOf(TDateTime Date) {
    return DateOf(Date).year();
}

TYearSummary::TYearSummary(const TReportParams& Params) : fParams(Params) {}

TYearFigures& TYearSummary::Year(TDateTime Date) {
    const int Y = YearOf(Date);
    TYearFigures& F = fYears[Y];
    F.Year = Y;
    return F;
}

void TYearSummary::GainRow(const TGainRow& R) {
    TYearFigures& F = Year(R.Sold);
    // The rows of one disposal come one after another.
    if (R.Entry != fLastDisposal)
        ++F.Disposals;
    fLastDisposal = R.Entry;
    F.Proceeds += R.Proceeds;
    F.Cost += R.Cost;
    (R.Gain >= 0 ? F.Gains : F.Losses) += R.Gain;
    F.Net += R.Gain;
    (R.LongTerm ? F.LongTermNet : F.ShortTermNet) += R.Gain;
    if (R.NoPurchase)
        F.WithoutKnownPurchase += R.Proceeds;
}

void TYearSummary::IncomeRow(const TTradeData& Entry, TIncomeKind, TExtended Value) {
    Year(Entry.Date).Income += Value;
}

std::vector<TYearFigures> TYearSummary::Years() const {
    std::vector<TYearFigures> Out;
    int First = fParams.DateFrom > 0 ? YearOf(fParams.DateFrom) : 0;
    int Last = fParams.DateTo > 0 ? YearOf(fParams.DateTo) : 0;
    if (!fYears.empty()) {
        if (First == 0)
            First = fYears.begin()->first;
        if (Last == 0)
            Last = std::max(First, fYears.rbegin()->first);
    }
    if (First == 0 || Last == 0)
        return Out;
    for (int Y = First; Y <= Last; ++Y) {
        const auto Found = fYears.find(Y);
        TYearFigures F = Found != fYears.end() ? Found->second : TYearFigures{};
        F.Year = Y;
        const bool Exempt = fParams.ExemptBelow && F.ShortTermNet < *fParams.ExemptBelow;
        F.Taxable = Exempt ? 0 : F.ShortTermNet;
        Out.push_back(F);
    }
    return Out;
}
