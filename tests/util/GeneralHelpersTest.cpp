#include "util/GeneralHelpers.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(VersionToInt, PadsComponentsToThreeDigits) {
    struct Case {
        const char* Version;
        int Expected;
    };
    const Case Cases[] = {{"1.0.0", 1000000},   {"0.0.0", 0}, {"1.2.3", 1002003},
                          {"1.300.0", 1300000}, {"", 0},      {"1.a.0", 0},
                          {"99999.0.0", 0},     {"12", 12}};
    for (const Case& C : Cases)
        EXPECT_EQ(VersionToInt(3, QString::fromUtf8(C.Version)), C.Expected) << C.Version;
    EXPECT_EQ(VersionToInt(3, GetAppVersion()), 1000000);
}

TEST(CurrencyTable, FirstMatchWinsAndLookupIsExact) {
    EXPECT_EQ(CurrencyCodeToSign(QStringLiteral("EUR")), QStringLiteral("€"));
    EXPECT_EQ(CurrencyCodeToSign(QStringLiteral("XYZ")), QStringLiteral("XYZ"));
    EXPECT_EQ(CurrencyCodeToSign(QStringLiteral("eur")), QStringLiteral("eur"));
    EXPECT_EQ(CurrencySignToCode(QStringLiteral("$")), QStringLiteral("USD"));
    EXPECT_EQ(CurrencySignToCode(QStringLiteral("kr")), QStringLiteral("EEK"));
    EXPECT_EQ(CurrencySignToCode(QStringLiteral("¥")), QStringLiteral("CNY"));
    // Invisible right-to-left mark and trailing blank are part of the sign.
    const QString Omr = QString::fromUtf16(u"\u0631.\u0639.\u200F ");
    EXPECT_EQ(CurrencyCodeToSign(QStringLiteral("OMR")), Omr);
    EXPECT_EQ(CurrencySignToCode(Omr), QStringLiteral("OMR"));
    EXPECT_EQ(CurrencySignToCode(Omr.trimmed()), Omr.trimmed());
    EXPECT_EQ(CurrencyCodeToSign(QStringLiteral("ZWL")), QStringLiteral("Z$"));
}

TEST(NewGUIDString, UppercaseWithoutBraces) {
    static const QRegularExpression Form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString A = NewGUIDString();
    EXPECT_TRUE(Form.match(A).hasMatch()) << A.toStdString();
    EXPECT_NE(A, NewGUIDString());
}
