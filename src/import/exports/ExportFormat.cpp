#include "import/exports/ExportFormat.h"

#include "import/exports/ExportCells.h"

QString TExportRow::Cell(const char* Header) const {
    const auto It = fColumns.constFind(QString::fromLatin1(Header).toLower());
    return It == fColumns.constEnd() || *It >= static_cast<int>(fCells.size())
               ? QString()
               : fCells[static_cast<size_t>(*It)].trimmed();
}

bool TExportRow::Has(const char* Header) const {
    return fColumns.contains(QString::fromLatin1(Header).toLower());
}

QString CellProblem(const char* What, const QString& Cell) {
    const QString Shown = Cell.size() > 40 ? Cell.left(40) + QStringLiteral("\u2026") : Cell;
    return Cell.isEmpty()
               ? QStringLiteral("no %1").arg(QString::fromLatin1(What))
               : QStringLiteral("%1 not understood (\"%2\")").arg(QString::fromLatin1(What), Shown);
}

std::unique_ptr<TTradeData> NewExportEntry(const QString& Exchange, const QString& TimeCell,
                                           QString& Problem) {
    const std::optional<TExportTime> Time = ExportUtcTime(TimeCell);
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

TExportEntries OneEntry(std::unique_ptr<TTradeData> Entry) {
    TExportEntries Out;
    Out.Entries.push_back(std::move(Entry));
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
