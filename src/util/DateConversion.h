#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

// A date-time is a count of days since 1899-12-30 00:00 local time; the fraction is the time of day.
using TDateTime = double;

inline constexpr TDateTime UnixDateDelta = 25569.0; // 1970-01-01

TDateTime EncodeDateTime(const QDate& Date, const QTime& Time = QTime(0, 0));
// Splits a date-time into its calendar date and its time of day (rounded to the millisecond).
void DecodeDateTime(TDateTime Value, QDate& Date, QTime& Time);
// The calendar date of a date-time, as DecodeDateTime gives it; invalid when the value is not a number.
QDate DateOf(TDateTime Value);
TDateTime DateTimeFromQDateTime(const QDateTime& Value); // wall-clock of Value in its own zone
QDateTime QDateTimeFromDateTime(TDateTime Value);        // local wall-clock
// Local wall-clock time to Unix seconds, exactly as QDateTimeFromDateTime(Value).toSecsSinceEpoch(), but
// with the zone's offset looked up once per local hour (per thread): a report converts every entry, and
// each look-up of the zone costs a system call.
std::int64_t LocalDateTimeToUnixSeconds(TDateTime Value);
TDateTime NowLocal();

TDateTime NowUTC();
TDateTime UTCToLocal(TDateTime Value);
// The local wall clock at a moment given in Unix seconds.
TDateTime UnixSecondsToLocal(std::int64_t Seconds);
TDateTime UnixSecondsToDateTime(std::int64_t Seconds);
std::int64_t DateTimeToUnixSeconds(TDateTime Value);
