#include "util/DateConversion.h"

#include <QTimeZone>
#include <array>
#include <climits>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr std::int64_t kMsPerDay = 86400000;
} // namespace

TDateTime EncodeDateTime(const QDate& Date, const QTime& Time) {
    const double Days = static_cast<double>(kEpoch.daysTo(Date));
    const double Frac = Time.isValid() ? Time.msecsSinceStartOfDay() / double(kMsPerDay) : 0.0;
    // Before the epoch the fraction still counts forward from midnight of that day.
    return Days >= 0 ? Days + Frac : Days - Frac;
}

void DecodeDateTime(TDateTime Value, QDate& Date, QTime& Time) {
    const double WholeDays = std::trunc(Value);
    std::int64_t Ms = std::llround(std::fabs(Value - WholeDays) * kMsPerDay);
    std::int64_t Days = static_cast<std::int64_t>(WholeDays);
    if (Ms >= kMsPerDay) {
        Ms -= kMsPerDay;
        Days += Value >= 0 ? 1 : -1;
    }
    Date = kEpoch.addDays(Days);
    Time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(Ms));
}

QDate DateOf(TDateTime Value) {
    if (!std::isfinite(Value))
        return {};
    QDate Date;
    QTime Time;
    DecodeDateTime(Value, Date, Time);
    return Date;
}

TDateTime DateTimeFromQDateTime(const QDateTime& Value) {
    return EncodeDateTime(Value.date(), Value.time());
}

QDateTime QDateTimeFromDateTime(TDateTime Value) {
    QDate Date;
    QTime Time;
    DecodeDateTime(Value, Date, Time);
    return QDateTime(Date, Time, Qt::LocalTime);
}

std::int64_t LocalDateTimeToUnixSeconds(TDateTime Value) {
    QDate Date;
    QTime Time;
    DecodeDateTime(Value, Date, Time);
    const std::int64_t WallMs = QDateTime(Date, Time, Qt::UTC).toMSecsSinceEpoch();
    // Each conversion by the system reads the time-zone file's state again (a file system call), so
    // offsets are kept per day, when the zone's offset is one from well before the day (in UTC) to well
    // after it, so that every wall time of the day exists once.
    struct TSlot {
        std::int64_t Span = INT64_MIN;
        int Offset = 0;
        bool Steady = false;
    };
    constexpr std::int64_t kHourMs = 3600000;
    thread_local std::array<TSlot, 4096> Days;
    const std::int64_t Day = WallMs >= 0 ? WallMs / kMsPerDay : (WallMs - (kMsPerDay - 1)) / kMsPerDay;
    TSlot& DaySlot = Days[static_cast<std::uint64_t>(Day) % Days.size()];
    if (DaySlot.Span != Day) {
        // Offsets of UTC moments need no guess of the clock's state; no zone is more than 18 hours off.
        const auto OffsetAtUtc = [](std::int64_t UtcMs) {
            return QDateTime::fromMSecsSinceEpoch(UtcMs, Qt::LocalTime).offsetFromUtc();
        };
        const int Before = OffsetAtUtc(Day * kMsPerDay - 18 * kHourMs);
        DaySlot.Span = Day;
        DaySlot.Offset = Before;
        DaySlot.Steady = Before == OffsetAtUtc(Day * kMsPerDay + kMsPerDay + 18 * kHourMs);
    }
    if (DaySlot.Steady)
        return (WallMs - DaySlot.Offset * std::int64_t{1000}) / 1000;
    // A day with a clock change. A wall time the clocks show twice (the hour they go back) is its first
    // occurrence, whatever the system's conversion guessed last; one they skip is left to the system.
    std::int64_t Seconds = QDateTime(Date, Time, Qt::LocalTime).toSecsSinceEpoch();
    const QDateTime Earlier = QDateTime::fromSecsSinceEpoch(Seconds - 3600, Qt::LocalTime);
    if (Earlier.date() == Date && Earlier.time() == Time)
        Seconds -= 3600;
    return Seconds;
}

namespace {
// The local zone's offset from UTC at a moment. The system's conversion reads the zone file's state each
// time (a file system call), so the offset is kept per UTC day where one offset holds the whole day.
int LocalOffsetAt(std::int64_t UtcSeconds) {
    struct TSlot {
        std::int64_t Day = INT64_MIN;
        int Offset = 0;
        bool Steady = false;
    };
    thread_local std::array<TSlot, 4096> Days;
    const auto OffsetAt = [](std::int64_t Seconds) {
        return QDateTime::fromSecsSinceEpoch(Seconds, Qt::LocalTime).offsetFromUtc();
    };
    const std::int64_t Day = UtcSeconds >= 0 ? UtcSeconds / 86400 : (UtcSeconds - 86399) / 86400;
    TSlot& Slot = Days[static_cast<std::uint64_t>(Day) % Days.size()];
    if (Slot.Day != Day) {
        Slot.Day = Day;
        Slot.Offset = OffsetAt(Day * 86400);
        Slot.Steady = Slot.Offset == OffsetAt(Day * 86400 + 86399);
    }
    return Slot.Steady ? Slot.Offset : OffsetAt(UtcSeconds);
}
} // namespace

TDateTime NowLocal() {
    // Every new entry is stamped with it: through the kept offset, not a zone-file check each time.
    const std::int64_t Ms = QDateTime::currentMSecsSinceEpoch();
    const QDateTime Wall =
        QDateTime::fromMSecsSinceEpoch(Ms + LocalOffsetAt(Ms / 1000) * std::int64_t{1000}, QTimeZone::utc());
    return EncodeDateTime(Wall.date(), Wall.time());
}

TDateTime NowUTC() {
    QDateTime Utc = QDateTime::currentDateTimeUtc();
    const QTime T = Utc.time();
    Utc.setTime(QTime(T.hour(), T.minute(), T.second()));
    return DateTimeFromQDateTime(Utc);
}

TDateTime UTCToLocal(TDateTime Value) {
    if (Value == 0)
        return 0;
    QDate Date;
    QTime Time;
    DecodeDateTime(Value, Date, Time);
    const QDateTime Utc(Date, Time, QTimeZone::utc());
    const QDateTime Wall = Utc.addSecs(LocalOffsetAt(Utc.toSecsSinceEpoch()));
    return EncodeDateTime(Wall.date(), Wall.time());
}

TDateTime UnixSecondsToLocal(std::int64_t Seconds) {
    const QDateTime Wall = QDateTime::fromSecsSinceEpoch(Seconds + LocalOffsetAt(Seconds), QTimeZone::utc());
    return EncodeDateTime(Wall.date(), Wall.time());
}

TDateTime UnixSecondsToDateTime(std::int64_t Seconds) {
    return Seconds / 86400.0 + UnixDateDelta;
}

std::int64_t DateTimeToUnixSeconds(TDateTime Value) {
    // nearbyint rounds halves to even under the default rounding mode.
    return static_cast<std::int64_t>(std::nearbyint((Value - UnixDateDelta) * 86400.0));
}
