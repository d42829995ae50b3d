#include "util/DateConversion.h"
#include "util/LocaleFormats.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

TEST(DateUtils, UnixConversions) {
    EXPECT_EQ(DateTimeToUnixSeconds(25569.5), 43200);
    EXPECT_EQ(UnixSecondsToDateTime(86400), 25570.0);
    EXPECT_EQ(DateTimeToUnixSeconds(UnixSecondsToDateTime(1514768400)), 1514768400);
    EXPECT_EQ(DateTimeToUnixSeconds(25568.5), -43200);
}

TEST(DateUtils, EncodeDecodeAndZones) {
    EXPECT_EQ(EncodeDateTime(QDate(1970, 1, 1)), UnixDateDelta);
    EXPECT_EQ(EncodeDateTime(QDate(2018, 1, 1), QTime(1, 0)), 43101.0 + 1.0 / 24);
    QDate D;
    QTime T;
    DecodeDateTime(43101.597557499736, D, T);
    EXPECT_EQ(D, QDate(2018, 1, 1));
    EXPECT_EQ(T, QTime(14, 20, 28, 968));
    DecodeDateTime(-1.25, D, T);
    EXPECT_EQ(D, QDate(1899, 12, 29));
    EXPECT_EQ(T, QTime(6, 0));

    EXPECT_EQ(UTCToLocal(0), 0);
    // Tests run in Europe/Berlin: UTC+1 in winter, UTC+2 in summer.
    EXPECT_DOUBLE_EQ(UTCToLocal(EncodeDateTime(QDate(2018, 1, 5), QTime(12, 0))),
                     EncodeDateTime(QDate(2018, 1, 5), QTime(13, 0)));
    EXPECT_DOUBLE_EQ(UTCToLocal(EncodeDateTime(QDate(2018, 7, 5), QTime(12, 0))),
                     EncodeDateTime(QDate(2018, 7, 5), QTime(14, 0)));
    EXPECT_NEAR(NowUTC(), DateTimeFromQDateTime(QDateTime::currentDateTimeUtc()), 2.0 / 86400);
}

TEST(DateUtils, LocalToUnixSecondsMatchesTheZoneAlsoAroundClockChanges) {
    // The system's conversion, but a wall time the clocks show twice is its first occurrence (the
    // system's own choice there depends on what it converted last).
    auto Expected = [](TDateTime V) {
        const QDateTime Local = QDateTimeFromDateTime(V);
        qint64 Seconds = Local.toSecsSinceEpoch();
        const QDateTime Earlier = QDateTime::fromSecsSinceEpoch(Seconds - 3600, Qt::LocalTime);
        if (Earlier.date() == Local.date() && Earlier.time() == Local.time())
            Seconds -= 3600;
        return Seconds;
    };
    // Berlin's clocks went forward on 31 March 2019 at 02:00 and back on 27 October at 03:00.
    const TDateTime Samples[] = {
        EncodeDateTime(QDate(2019, 3, 31), QTime(1, 59, 59)),
        EncodeDateTime(QDate(2019, 3, 31), QTime(2, 30)),
        EncodeDateTime(QDate(2019, 3, 31), QTime(3, 0)),
        EncodeDateTime(QDate(2019, 10, 27), QTime(2, 0)),
        EncodeDateTime(QDate(2019, 10, 27), QTime(2, 59, 59)),
        EncodeDateTime(QDate(2019, 10, 27), QTime(3, 0)),
        EncodeDateTime(QDate(1950, 6, 1), QTime(12, 0, 1)),
        EncodeDateTime(QDate(1969, 12, 31), QTime(23, 59, 59)),
        43101.597557499736,
    };
    for (const TDateTime V : Samples)
        EXPECT_EQ(LocalDateTimeToUnixSeconds(V), Expected(V)) << V;
    // 02:00 and 02:59:59 on 27 October 2019 happened twice: the first time in summer time.
    EXPECT_EQ(LocalDateTimeToUnixSeconds(EncodeDateTime(QDate(2019, 10, 27), QTime(2, 0))), 1572134400);
    EXPECT_EQ(LocalDateTimeToUnixSeconds(EncodeDateTime(QDate(2019, 10, 27), QTime(2, 59, 59))), 1572137999);
    // Every 7 minutes and 13 seconds over two years, with the cache's slots reused many times.
    const TDateTime Start = EncodeDateTime(QDate(2018, 12, 1));
    for (TDateTime V = Start; V < Start + 730; V += 433.0 / 86400)
        ASSERT_EQ(LocalDateTimeToUnixSeconds(V), Expected(V)) << V;
}

TEST(LocaleFormats, FourDigitYearAndNoZoneName) {
    TLocaleScope Scope(QLocale(QLocale::German, QLocale::Germany));
    const TDateTime V = EncodeDateTime(QDate(2018, 1, 5), QTime(14, 3, 22));
    EXPECT_EQ(FormatDateTimeLocale(V, false), QStringLiteral("05.01.2018 14:03:22"));
    EXPECT_EQ(FormatDateTimeLocale(EncodeDateTime(QDate(2018, 1, 5)), true), QStringLiteral("05.01.2018"));
}
