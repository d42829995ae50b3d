#include "ui/report/ResultModels.h"

#include "reports/ReportWriter.h"
#include "util/NumberFormat.h"

namespace {

const char* const YearHeaders[] = {"Year",          "Disposals", "Proceeds", "Cost",
                                   "Gains",         "Losses",    "Net",      "Short-term net",
                                   "Long-term net", "Taxable",   "Income",   "Without known purchase"};

QVariant Amount(TExtended Value, int Role) {
    if (Role == Qt::UserRole)
        return static_cast<double>(Value);
    return FormatFixed(Value, 2);
}

} // namespace

void TYearsModel::SetYears(std::vector<TYearFigures> Years) {
    beginResetModel();
    fYears = std::move(Years);
    endResetModel();
}

int TYearsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(fYears.size());
}

int TYearsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(std::size(YearHeaders));
}

QVariant TYearsModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() ||
        (Role != Qt::DisplayRole && Role != Qt::UserRole && Role != Qt::TextAlignmentRole))
        return {};
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    const TYearFigures& Y = fYears[static_cast<size_t>(Index.row())];
    switch (Index.column()) {
    case 0:
        return Y.Year;
    case 1:
        return Y.Disposals;
    default: {
        const TExtended Values[] = {
            Y.Proceeds,     Y.Cost,        Y.Gains,   Y.Losses, Y.Net,
            Y.ShortTermNet, Y.LongTermNet, Y.Taxable, Y.Income, Y.WithoutKnownPurchase};
        return Amount(Values[Index.column() - 2], Role);
    }
    }
}

QVariant TYearsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
        Section < static_cast<int>(std::size(YearHeaders)))
        return QString::fromLatin1(YearHeaders[Section]);
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

void TSalesModel::SetResult(std::shared_ptr<const TReportResult> Result) {
    beginResetModel();
    fResult = std::move(Result);
    endResetModel();
}

int TSalesModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() || !fResult ? 0 : static_cast<int>(fResult->Rows().size());
}

int TSalesModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : cCount;
}

QVariant TSalesModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || !fResult)
        return {};
    const TResultRow& R = Row(Index.row());
    const int Column = Index.column();
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            (Column == cAsset || Column == cExchange ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (Role == Qt::ToolTipRole && R.NoPurchase)
        return QStringLiteral("No known purchase: counted at cost 0, all of it taxable");
    if (Role != Qt::DisplayRole && Role != Qt::UserRole)
        return {};
    const bool Sort = Role == Qt::UserRole;
    switch (Column) {
    case cAsset:
        return R.Sym;
    case cQty:
        return Sort ? QVariant(static_cast<double>(R.Qty)) : QVariant(FormatFixed(R.Qty, 8));
    case cAcquired:
        if (R.NoPurchase)
            return Sort ? QVariant(0.0) : QVariant(QStringLiteral("no known purchase"));
        return Sort ? QVariant(R.Acquired) : QVariant(FormatReportDate(R.Acquired));
    case cSold:
        return Sort ? QVariant(R.Sold) : QVariant(FormatReportDate(R.Sold));
    case cCost:
        return Amount(R.Cost, Role);
    case cProceeds:
        return Amount(R.Proceeds, Role);
    case cGain:
        return Amount(R.Gain, Role);
    case cTaxable:
        return Amount(R.Taxable, Role);
    case cExchange:
        return R.Pool;
    default:
        return {};
    }
}

QVariant TSalesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    static const char* const Headers[] = {"Asset",    "Quantity", "Acquired", "Sold",    "Cost",
                                          "Proceeds", "Gain",     "Taxable",  "Exchange"};
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < cCount)
        return QString::fromLatin1(Headers[Section]);
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

TSalesFilter::TSalesFilter(TSalesModel* Source, QObject* Parent)
    : QSortFilterProxyModel(Parent), fSource(Source) {
    setSourceModel(Source);
    setSortRole(Qt::UserRole);
}

void TSalesFilter::SetYear(int Year) {
    if (Year == fYear)
        return;
    fYear = Year;
    invalidateFilter();
}

void TSalesFilter::SetCoin(const QString& Coin) {
    if (Coin == fCoin)
        return;
    fCoin = Coin;
    invalidateFilter();
}

void TSalesFilter::Prepare(int Year, const QString& Coin) {
    fYear = Year;
    fCoin = Coin;
}

bool TSalesFilter::filterAcceptsRow(int SourceRow, const QModelIndex&) const {
    const TResultRow& R = fSource->Row(SourceRow);
    return (fYear == 0 || R.Year == fYear) && (fCoin.isEmpty() || R.Sym == fCoin);
}

bool TSalesFilter::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
    const TResultRow& A = fSource->Row(Left.row());
    const TResultRow& B = fSource->Row(Right.row());
    switch (Left.column()) {
    case TSalesModel::cAsset:
        return A.Sym < B.Sym;
    case TSalesModel::cQty:
        return A.Qty < B.Qty;
    case TSalesModel::cAcquired:
        // Without a known purchase: before every date.
        return (A.NoPurchase ? 0 : A.Acquired) < (B.NoPurchase ? 0 : B.Acquired);
    case TSalesModel::cSold:
        return A.Sold < B.Sold;
    case TSalesModel::cCost:
        return A.Cost < B.Cost;
    case TSalesModel::cProceeds:
        return A.Proceeds < B.Proceeds;
    case TSalesModel::cGain:
        return A.Gain < B.Gain;
    case TSalesModel::cTaxable:
        return A.Taxable < B.Taxable;
    default:
        return A.Pool < B.Pool;
    }
}
