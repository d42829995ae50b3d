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
    const std::int64_t Hour = WallMs >= 0 ? WallMs / 3600000 : (WallMs - 3599999) / 3600000;
    struct TSlot {
        std::int64_t Hour = INT64_MIN;
        int Offset = 0;
        bool Steady = false; // one offset over the whole hour; else convert each time
    };
    thread_local std::array<TSlot, 1024> Slots;
    TSlot& Slot = Slots[static_cast<std::uint64_t>(Hour) % Slots.size()];
    if (Slot.Hour != Hour) {
        // The hour is steady when its first and last second map back with one offset: not so in the
        // hours a clock change skips or repeats.
        auto OffsetAt = [](std::int64_t WallMs, int& Offset) {
            const QDateTime Wall = QDateTime::fromMSecsSinceEpoch(WallMs, Qt::UTC);
            const QDateTime Local(Wall.date(), Wall.time(), Qt::LocalTime);
            if (!Local.isValid() || Local.time() != Wall.time() || Local.date() != Wall.date())
                return false;
            Offset = Local.offsetFromUtc();
            return true;
        };
        int First = 0, Last = 0;
        Slot.Hour = Hour;
        Slot.Steady =
            OffsetAt(Hour * 3600000, First) && OffsetAt(Hour * 3600000 + 3599999, Last) && First == Last;
        Slot.Offset = First;
    }
    if (!Slot.Steady)
        return QDateTime(Date, Time, Qt::LocalTime).toSecsSinceEpoch();
    return (WallMs - Slot.Offset * std::int64_t{1000}) / 1000;
}

TDateTime NowLocal() {
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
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
    return DateTimeFromQDateTime(Utc.toLocalTime());
}

TDateTime UnixSecondsToDateTime(std::int64_t Seconds) {
    return Seconds / 86400.0 + UnixDateDelta;
}

std::int64_t DateTimeToUnixSeconds(TDateTime Value) {
    // nearbyint rounds halves to even under the default rounding mode.
    return static_cast<std::int64_t>(std::nearbyint((Value - UnixDateDelta) * 86400.0));
}
