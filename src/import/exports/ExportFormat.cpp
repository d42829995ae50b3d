#include "import/exports/ExportFormat.h"

#include "core/EntryKinds.h"

#include <algorithm>

#include "import/ImportSummary.h"
#include "import/exports/ExportCells.h"

int TExportRow::Column(const char* Header) const {
    // A dozen header names, compared in place: this runs for every cell of every row.
    const QLatin1String Name(Header);
    const bool AnyPrefix = Header[0] == '*';
    for (qsizetype C = 0; C < fColumns.size(); ++C)
        if (AnyPrefix ? HeaderMatches(fColumns[C], QString(Name))
                      : fColumns[C].compare(Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(C);
    return -1;
}

bool HeaderMatches(const QString& Cell, const QString& Header) {
    if (!Header.startsWith(u'*'))
        return Cell.compare(Header, Qt::CaseInsensitive) == 0;
    // "* Fees" names "EUR Fees", "USD Fees": a word, then the rest.
    const QString Rest = Header.mid(1);
    return Cell.size() > Rest.size() + 1 && Cell.endsWith(Rest, Qt::CaseInsensitive) &&
           !Cell.left(Cell.size() - Rest.size()).contains(u' ');
}

QString TExportRow::Cell(const char* Header) const {
    const int C = Column(Header);
    return C < 0 || C >= static_cast<int>(fCells.size()) ? QString()
                                                         : fCells[static_cast<size_t>(C)].trimmed();
}

bool TExportRow::Has(const char* Header) const {
    return Column(Header) >= 0;
}

QString TExportRow::HeaderPrefix(const char* Header) const {
    const int C = Column(Header);
    return C < 0 ? QString()
                 : fColumns[C].left(fColumns[C].size() - static_cast<qsizetype>(qstrlen(Header)) + 1);
}

QString TExportRow::HeaderStartingWith(const char* Prefix) const {
    for (const QString& C : fColumns)
        if (C.startsWith(QLatin1String(Prefix), Qt::CaseInsensitive))
            return C;
    return {};
}

QString TExportRow::Cell(const QString& Header) const {
    const qsizetype C = fColumns.indexOf(Header);
    return C < 0 || C >= static_cast<qsizetype>(fCells.size()) ? QString()
                                                               : fCells[static_cast<size_t>(C)].trimmed();
}

bool ReadQtyPriceFee(const TExportRow& R, const char* Qty, const char* Price, const char* Fee, TTradeData& E,
                     QString& Problem) {
    const std::optional<TExtended> Q = ExportNumber(R.Cell(Qty));
    if (!Q || !(*Q > 0)) {
        Problem = CellProblem("quantity", R.Cell(Qty));
        return false;
    }
    const std::optional<TExtended> P = ExportNumber(R.Cell(Price));
    if (!P || *P < 0) {
        Problem = CellProblem("price", R.Cell(Price));
        return false;
    }
    const std::optional<TExtended> F = Fee ? ExportNumberOrZero(R.Cell(Fee)) : std::optional<TExtended>(0);
    if (!F) {
        Problem = CellProblem("fee", R.Cell(Fee));
        return false;
    }
    E.Qty = *Q;
    E.Price = *P;
    if (Fee)
        E.CommissionQty = *F;
    return true;
}

bool ContainsAnyOf(const QString& Text, std::initializer_list<const char*> Words) {
    return std::any_of(Words.begin(), Words.end(),
                       [&Text](const char* W) { return Text.contains(QLatin1String(W)); });
}

QString CellProblem(const char* What, const QString& Cell) {
    return Cell.trimmed().isEmpty()
               ? QStringLiteral("no %1").arg(QString::fromLatin1(What))
               : QString::fromLatin1(What) + QStringLiteral(" not understood ") + QuotedCell(Cell);
}

std::unique_ptr<TTradeData> NewExportEntry(const QString& Exchange, const QString& TimeCell, QString& Problem,
                                           int OffsetMinutes) {
    const std::optional<TExportTime> Time = ExportTimeAtOffset(TimeCell, OffsetMinutes);
    if (!Time) {
        Problem = CellProblem("date", TimeCell);
        return nullptr;
    }
    auto E = std::make_unique<TTradeData>();
    E->Init();
    E->Exchange = Exchange;
    E->Date = Time->Local;
    E->Timestamp = Time->UnixMs;
    return E;
}

std::unique_ptr<TTradeData> ExportMovement(std::unique_ptr<TTradeData> E, const QString& Coin, TExtended Qty,
                                           bool In) {
    MakeMovement(*E, Coin, Qty, In);
    return E;
}

TExportEntries OneEntry(std::unique_ptr<TTradeData> Entry) {
    TExportEntries Out;
    Out.Entries.push_back(std::move(Entry));
    return Out;
}

TExportEntries IncomeEntry(std::unique_ptr<TTradeData> Deposit, const QString& Words) {
    const QString W = Words.toLower();
    const auto Says = [&W](std::initializer_list<const char*> Parts) {
        return std::any_of(Parts.begin(), Parts.end(),
                           [&W](const char* P) { return W.contains(QLatin1String(P)); });
    };
    TIncomeKind Kind = TIncomeKind::Other;
    if (Says({"stak"}))
        Kind = TIncomeKind::Staking;
    else if (Says({"mining"}))
        Kind = TIncomeKind::Mining;
    else if (Says({"airdrop", "distribution", "fork"}))
        Kind = TIncomeKind::Airdrop;
    else if (Says({"referral", "kickback", "rebate", "cashback", "commission"}))
        Kind = TIncomeKind::Referral;
    else if (Says({"interest", "savings", "lending"}))
        Kind = TIncomeKind::Interest;
    Deposit->Comment = Words;
    TExportEntries Out = OneEntry(std::move(Deposit));
    Out.Income = Kind;
    return Out;
}

TExportEntries NoEntry(const QString& Problem) {
    TExportEntries Out;
    Out.Problem = Problem;
    return Out;
}

TExportEntries LeaveAlone(const QString& Why) {
    TExportEntries Out;
    Out.LeftAlone = Why;
    return Out;
}
