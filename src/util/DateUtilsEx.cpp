#include "util/DateUtilsEx.h"

#include <QTimeZone>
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
