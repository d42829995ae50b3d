#pragma once

#include "util/DateConversion.h"
#include "util/Extended.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

// Cells as the exchanges' own export files write them.

// A number with '.' as the decimal separator and ',' between thousands ("1,234.5"), as every export
// read here writes it; blanks and a leading '+' allowed. Nothing for any other text.
std::optional<TExtended> ExportNumber(const QString& Cell);
// The same, with an empty cell as 0 (a fee or a remainder that was none).
std::optional<TExtended> ExportNumberOrZero(const QString& Cell);

// A sum of money as a report writes it: "$1,234.56", "-€12.00", "£0.99", or a plain number.
std::optional<TExtended> ExportMoney(const QString& Cell);

// An amount with its unit: "500DOGE", "0.5 BNB", "1,234.5USDT".
struct TAmount {
    TExtended Value = 0;
    QString Unit;
};
std::optional<TAmount> ExportAmountWithUnit(const QString& Cell);

// A moment written in UTC: "2021-03-01 12:34:56", with a fraction of a second (".1234"), a 'T' and a
// zone ("Z", "+00:00", " UTC"), "3/1/2021 12:34:56 PM", or "Jan. 03, 2018, 09:55 AM". Nothing when
// it cannot be read.
struct TExportTime {
    TDateTime Local = 0;     // the local wall clock, as connectors store it
    std::int64_t UnixMs = 0; // the moment
};
std::optional<TExportTime> ExportUtcTime(const QString& Cell);
// The same written at a fixed offset from UTC (minutes east).
std::optional<TExportTime> ExportTimeAtOffset(const QString& Cell, int OffsetMinutes);
// The offset a header names for its times: "Filled Time(UTC+08:00)" gives 480; none gives 0.
int HeaderUtcOffsetMinutes(const QString& Header);

// Some exchanges let the user choose the order of a date with a two-digit year: "15-06-21" may be
// 15 June 2021 (day first) or 21 June 2015 (year first). The month is in the middle either way.
enum class TDateOrder { Undecided, YearFirst, DayFirst };
// How a cell "AA-BB-CC[ time]" ('-', '/' or '.' between) reads: Fits is false for any other text,
// which reads one way only. YearFirst and DayFirst: that reading is a real day within [Earliest, Latest].
struct TDateReadings {
    bool Fits = false;
    bool YearFirst = false, DayFirst = false;
};
TDateReadings TwoDigitYearReadings(const QString& Cell, const QDate& Earliest, const QDate& Latest);
// The cell with its date written year first in four digits ("2021-06-15 10:00:00"); other texts, and
// Undecided, as they are.
QString InDateOrder(const QString& Cell, TDateOrder Order);
