#include "import/ImportSummary.h"

#include <QStringList>

namespace {
QString Count(int N, const char* One, const char* Many) {
    return QString::number(N) + u' ' + QString::fromLatin1(N == 1 ? One : Many);
}
} // namespace

QString QuotedCell(const QString& Cell) {
    const QString T = Cell.trimmed();
    return QStringLiteral("(\"%1\")").arg(T.size() > 40 ? T.left(40) + QStringLiteral("\u2026") : T);
}

QString TImportSummary::Text(int MaxListed) const {
    if (Cancelled)
        return QStringLiteral("Import cancelled; nothing was added");
    QString Out = QStringLiteral("Added ") + Count(Added, "entry", "entries");
    if (Held > 0)
        Out += QStringLiteral("; %1 already held").arg(Held);
    for (const auto& [Why, Count] : LeftAlone)
        Out += QStringLiteral("; %1 left alone: %2").arg(Count).arg(Why);
    if (Skipped.empty())
        return Out;
    Out += QStringLiteral("; ") + Count(static_cast<int>(Skipped.size()), "row", "rows") +
           QStringLiteral(" skipped: ");
    QStringList Named;
    for (const TSkippedRow& S : Skipped) {
        if (Named.size() == MaxListed)
            break;
        Named << QStringLiteral("row %1 %2").arg(S.Row).arg(S.Reason);
    }
    Out += Named.join(QStringLiteral(", "));
    const int More = static_cast<int>(Skipped.size()) - static_cast<int>(Named.size());
    if (More > 0)
        Out += QStringLiteral(" and %1 more").arg(More);
    return Out;
}
