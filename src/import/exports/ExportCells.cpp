#include "import/exports/ExportCells.h"

#include "util/TextParsing.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

std::optional<TExtended> ExportNumber(const QString& Cell) {
    QString T = Cell.trimmed();
    // A comma stands between thousands only: "1,5" is a decimal comma some spreadsheet wrote, and read
    // as 15 it would be ten times off.
    static const QRegularExpression Grouped(QStringLiteral("^[-+]?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
    if (T.contains(u',') && !Grouped.match(T).hasMatch())
        return std::nullopt;
    T.remove(u',');
    T.remove(u' ');
    if (T.startsWith(u'+'))
        T.remove(0, 1);
    if (T.isEmpty() || T.contains(u','))
        return std::nullopt;
    return TryParseFloat(T);
}

std::optional<TExtended> ExportNumberOrZero(const QString& Cell) {
    return Cell.trimmed().isEmpty() ? std::optional<TExtended>(0) : ExportNumber(Cell);
}

std::optional<TExtended> ExportMoney(const QString& Cell) {
    QString T = Cell;
    for (const QChar Sign : {QChar(u'$'), QChar(u'€'), QChar(u'£'), QChar(u'¥')})
        T.remove(Sign);
    return ExportNumber(T);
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

namespace {
int Digits(QStringView S, int From, int Count) {
    int V = 0;
    for (int I = From; I < From + Count; ++I) {
        const char16_t C = S[I].unicode();
        if (C < u'0' || C > u'9')
            return -1;
        V = V * 10 + (C - u'0');
    }
    return V;
}

// "2021-03-01 12:34:56" (or with 'T'), then nothing, a fraction, or a UTC zone: most export rows, read
// without the general parser.
std::optional<std::int64_t> PlainIsoSeconds(QStringView T) {
    if (T.size() < 19 || T[4] != u'-' || T[7] != u'-' || (T[10] != u' ' && T[10] != u'T') || T[13] != u':' ||
        T[16] != u':')
        return std::nullopt;
    QStringView Rest = T.mid(19);
    if (Rest.startsWith(u'.')) {
        qsizetype I = 1;
        while (I < Rest.size() && Rest[I].isDigit())
            ++I;
        Rest = Rest.mid(I);
    }
    if (!(Rest.isEmpty() || Rest == u"Z" || Rest == u"+00:00" || Rest == u" UTC"))
        return std::nullopt;
    const int Y = Digits(T, 0, 4), Mo = Digits(T, 5, 2), D = Digits(T, 8, 2), H = Digits(T, 11, 2),
              Mi = Digits(T, 14, 2), S = Digits(T, 17, 2);
    const QDate Date(Y, Mo, D);
    if (Y < 0 || !Date.isValid() || H < 0 || H > 23 || Mi < 0 || Mi > 59 || S < 0 || S > 59)
        return std::nullopt;
    return (Date.toJulianDay() - 2440588) * 86400 + H * 3600 + Mi * 60 + S;
}

// "Jan. 03, 2018, 09:55 AM", "Sept. 3, 2018, 9:55 p.m.", "May 03, 2018, 09:55:10 PM": the month by
// its first three letters.
QDateTime MonthNameTime(const QString& T) {
    static const QRegularExpression Pattern(
        QStringLiteral("^([A-Za-z]{3})[A-Za-z]*\\.?\\s+(\\d{1,2}),?\\s+(\\d{4}),?\\s+(\\d{1,2}):(\\d\\d)"
                       "(?::(\\d\\d))?\\s*(?:([AaPp])\\.?\\s*[Mm]\\.?)?$"));
    static const QStringList Months{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                    QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                    QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                    QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    const QRegularExpressionMatch M = Pattern.match(T);
    if (!M.hasMatch())
        return {};
    const qsizetype Month = Months.indexOf(M.captured(1).toLower());
    int Hour = M.captured(4).toInt();
    const QString Half = M.captured(7).toLower();
    if (!Half.isEmpty()) {
        if (Hour < 1 || Hour > 12)
            return {};
        Hour = Hour % 12 + (Half == QStringLiteral("p") ? 12 : 0);
    }
    const QDate Date(M.captured(3).toInt(), static_cast<int>(Month) + 1, M.captured(2).toInt());
    const QTime Time(Hour, M.captured(5).toInt(), M.captured(6).toInt());
    if (Month < 0 || !Date.isValid() || !Time.isValid())
        return {};
    return QDateTime(Date, Time, QTimeZone::utc());
}

TExportTime AtUnixSeconds(std::int64_t Seconds) {
    return {UnixSecondsToLocal(Seconds), Seconds * 1000};
}
} // namespace

std::optional<TExportTime> ExportUtcTime(const QString& Cell) {
    if (const std::optional<std::int64_t> Plain = PlainIsoSeconds(QStringView(Cell).trimmed()))
        return AtUnixSeconds(*Plain);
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
        D = MonthNameTime(Cell.trimmed());
    if (!D.isValid())
        return std::nullopt;
    D.setTimeZone(QTimeZone::utc());
    return AtUnixSeconds(D.toSecsSinceEpoch());
}

std::optional<TExportTime> ExportTimeAtOffset(const QString& Cell, int OffsetMinutes) {
    const std::optional<TExportTime> AsUtc = ExportUtcTime(Cell);
    if (!AsUtc || OffsetMinutes == 0)
        return AsUtc;
    return AtUnixSeconds(AsUtc->UnixMs / 1000 - OffsetMinutes * 60);
}

int HeaderUtcOffsetMinutes(const QString& Header) {
    static const QRegularExpression Offset(QStringLiteral("UTC\\s*([+-])(\\d{1,2})(?::?(\\d\\d))?"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch M = Offset.match(Header);
    if (!M.hasMatch())
        return 0;
    const int Minutes = M.captured(2).toInt() * 60 + M.captured(3).toInt();
    return M.captured(1) == QStringLiteral("-") ? -Minutes : Minutes;
}

namespace {

const QRegularExpression& TwoDigitYearDate() {
    static const QRegularExpression Date(QStringLiteral("^\\s*(\\d\\d)([-/.])(\\d\\d)\\2(\\d\\d)(?!\\d)"));
    return Date;
}

} // namespace

TDateReadings TwoDigitYearReadings(const QString& Cell, const QDate& Earliest, const QDate& Latest) {
    const QRegularExpressionMatch M = TwoDigitYearDate().match(Cell);
    TDateReadings R;
    if (!M.hasMatch())
        return R;
    R.Fits = true;
    const int A = M.captured(1).toInt(), Month = M.captured(3).toInt(), C = M.captured(4).toInt();
    const auto Real = [&](int Year, int Day) {
        const QDate D(2000 + Year, Month, Day);
        return D.isValid() && D >= Earliest && D <= Latest;
    };
    R.YearFirst = Real(A, C);
    R.DayFirst = Real(C, A);
    return R;
}

QString InDateOrder(const QString& Cell, TDateOrder Order) {
    const QRegularExpressionMatch M = TwoDigitYearDate().match(Cell);
    if (Order == TDateOrder::Undecided || !M.hasMatch())
        return Cell;
    const QString Year = Order == TDateOrder::YearFirst ? M.captured(1) : M.captured(4);
    const QString Day = Order == TDateOrder::YearFirst ? M.captured(4) : M.captured(1);
    return QStringLiteral("20%1-%2-%3").arg(Year, M.captured(3), Day) + Cell.mid(M.capturedEnd(0));
}
