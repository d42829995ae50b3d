#include "import/exports/ExportCells.h"

#include "util/TextParsing.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

std::optional<TExtended> ExportNumber(const QString& Cell) {
    QString T = Cell.trimmed();
    T.remove(u',');
    T.remove(u' ');
    if (T.startsWith(u'+'))
        T.remove(0, 1);
    if (T.isEmpty() || T.contains(u','))
        return std::nullopt;
    return TryParseFloat(T);
}

std::optional<TAmount> ExportAmountWithUnit(const QString& Cell) {
    static const QRegularExpression Pattern(
        QStringLiteral("^\\s*([-+]?[0-9][0-9,]*(?:\\.[0-9]+)?)\\s*([A-Za-z0-9]*[A-Za-z][A-Za-z0-9]*)\\s*$"));
    const QRegularExpressionMatch M = Pattern.match(Cell);
    if (!M.hasMatch())
        return std::nullopt;
    const std::optional<TExtended> Value = ExportNumber(M.captured(1));
    if (!Value)
        return std::nullopt;
    return TAmount{*Value, M.captured(2).toUpper()};
}

std::optional<TExportTime> ExportUtcTime(const QString& Cell) {
    QString T = Cell.trimmed();
    // The zone, which is UTC in every export read here.
    static const QRegularExpression Zone(QStringLiteral("(\\s*UTC|Z|[+-]00:?00)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    T.remove(Zone);
    T.replace(u'T', u' ');
    // A fraction of a second, of any length, is cut: entries are kept to the second.
    static const QRegularExpression Fraction(QStringLiteral("(:\\d\\d)\\.\\d+"));
    T.replace(Fraction, QStringLiteral("\\1"));
    QDateTime D;
    for (const char* Format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "M/d/yyyy h:mm:ss AP",
                               "M/d/yyyy h:mm AP", "M/d/yyyy H:mm:ss", "yy-MM-dd HH:mm:ss"}) {
        D = QLocale::c().toDateTime(T, QString::fromLatin1(Format));
        if (!D.isValid())
            continue;
        if (QLatin1String(Format).startsWith(QLatin1String("yy-")))
            D = D.addYears(100); // two-digit years are this century's, not the 1900s Qt reads
        break;
    }
    if (!D.isValid())
        return std::nullopt;
    D.setTimeZone(QTimeZone::utc());
    return TExportTime{DateTimeFromQDateTime(D.toLocalTime()), D.toMSecsSinceEpoch()};
}
