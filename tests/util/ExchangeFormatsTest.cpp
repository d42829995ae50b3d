#include "util/ExchangeFormats.h"

#include <gtest/gtest.h>

TEST(ExchangeFormats, ISOToDateTime) {
    const TDateTime Expected = EncodeDateTime(QDate(2018, 1, 15), QTime(22, 19, 28));
    EXPECT_EQ(ISOToDateTime(QStringLiteral("2018-01-15T22:19:28.578544Z")), Expected);
    EXPECT_EQ(ISOToDateTime(QStringLiteral("2018-01-15 22:19:28")), Expected);
    EXPECT_EQ(ISOToDateTime(QStringLiteral("2018-01-15")), EncodeDateTime(QDate(2018, 1, 15)));
    EXPECT_EQ(ISOToDateTime(QStringLiteral("2018-01-15T22")),
              EncodeDateTime(QDate(2018, 1, 15), QTime(22, 0)));
    for (const char* Bad : {"", "15.01.2018", "2018-13-01", "letters"})
        EXPECT_EQ(ISOToDateTime(QString::fromUtf8(Bad)), 0) << Bad;
}

TEST(ExchangeFormats, DecimalTextToInt64) {
    EXPECT_EQ(DecimalTextToInt64(QStringLiteral("1514768400.123")), 1514768400);
    EXPECT_EQ(DecimalTextToInt64(QStringLiteral("1514768400,9")), 1514768400);
    EXPECT_EQ(DecimalTextToInt64(QStringLiteral("-42")), -42);
    EXPECT_EQ(DecimalTextToInt64(QStringLiteral("abc")), 0);
    EXPECT_EQ(DecimalTextToInt64(QString()), 0);
}
