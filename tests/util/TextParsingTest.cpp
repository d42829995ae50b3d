#include "util/TextParsing.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

TEST(ParseFloat, EitherSeparatorUnderEitherLocale) {
    struct Case {
        const char* Text;
        TExtended Expected;
    };
    const Case Cases[] = {
        {"0.5", 0.5L},    {"0,5", 0.5L},      {"  0.5 ", 0.5L}, {"5E-1", 0.5L}, {"-1.25", -1.25L},
        {"+3", 3.0L},     {".5", 0.5L},       {"7.", 7.0L},     {"", -9.0L},    {"abc", -9.0L},
        {"1.2.3", -9.0L}, {"1,234.5", -9.0L}, {"1e", -9.0L},    {"-", -9.0L},   {"0x10", -9.0L},
    };
    for (const QLocale& L :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        TLocaleScope Scope(L);
        for (const Case& C : Cases)
            EXPECT_EQ(ParseFloatDef(QString::fromUtf8(C.Text), -9.0L), C.Expected)
                << C.Text << " " << L.name().toStdString();
    }
    EXPECT_EQ(ParseFloat(QStringLiteral("x")), 0.0L);
    // Full extended precision, not a double rounded up.
    EXPECT_EQ(ParseFloat(QStringLiteral("0.1")), 0.1L);
}

// What a person types into a number field, in the locale's form or the plain one; -9 stands for
// refused. A group separator is read as the locale writes it ("1.800" is 1800 in German), never
// taken for a decimal point.
TEST(ParseTypedNumber, TheLocalesFormOrThePlainOne) {
    struct Case {
        const char* Text;
        TExtended English, German;
    };
    const Case Cases[] = {
        {"1800.50", 1800.5L, 1800.5L},
        {"1.800", 1.8L, 1800},
        {"1.800,50", -9, 1800.5L},
        {"1,800.50", 1800.5L, -9},
        {"1800,50", -9, 1800.5L},
        {"1,800", 1800, 1.8L},
        {"1.8", 1.8L, 1.8L},
        {"12.345.678,9", -9, 12345678.9L},
        {"1.80", 1.8L, 1.8L},
        {"1.8000", 1.8L, 1.8L},
        {" 2.7 ", 2.7L, 2.7L},
        {"-0.5", -0.5L, -0.5L},
        {"", -9, -9},
        {"abc", -9, -9},
        {"1.2.3", -9, -9},
        {"EUR2.7", -9, -9},
        {"2.7 EUR", -9, -9},
        {"1,,800", -9, -9},
    };
    for (const Case& C : Cases) {
        for (const bool German : {false, true}) {
            TLocaleScope Scope(German ? QLocale(QLocale::German, QLocale::Germany)
                                      : QLocale(QLocale::English, QLocale::UnitedStates));
            const TExtended Expected = German ? C.German : C.English;
            EXPECT_EQ(ParseTypedNumber(QString::fromUtf8(C.Text)).value_or(-9), Expected)
                << C.Text << (German ? " de" : " en");
        }
    }
    {
        TLocaleScope Scope(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(TypedNumberForms(), QStringLiteral("1.234,56 or 1234.56"));
    }
    TLocaleScope Scope(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(TypedNumberForms(), QStringLiteral("1,234.56 or 1234.56"));
}

TEST(ParseDateTime, PatternOrderDecidesAmbiguousDates) {
    struct Case {
        const char* Text;
        QDateTime Expected;
    };
    const Case Cases[] = {
        {"2018-03-04 05:06:07", QDateTime(QDate(2018, 3, 4), QTime(5, 6, 7))},
        {"04.03.2018", QDateTime(QDate(2018, 3, 4), QTime(0, 0))},
        {"03/04/2018", QDateTime(QDate(2018, 3, 4), QTime(0, 0))},
        {"13/04/2018", QDateTime(QDate(2018, 4, 13), QTime(0, 0))},
        {"2018/03/04", QDateTime(QDate(2018, 3, 4), QTime(0, 0))},
        {"04.03.2018 5:06 PM", QDateTime(QDate(2018, 3, 4), QTime(17, 6))},
        {"04.03.2018 12:30 AM", QDateTime(QDate(2018, 3, 4), QTime(0, 30))},
        // Seconds and AM/PM together, as exports of US-locale spreadsheets write them.
        {"04.03.2018 2:03:22 PM", QDateTime(QDate(2018, 3, 4), QTime(14, 3, 22))},
        {"3/4/2018 12:00:05 am", QDateTime(QDate(2018, 3, 4), QTime(0, 0, 5))},
        {"2018-03-04 11:59:59PM", QDateTime(QDate(2018, 3, 4), QTime(23, 59, 59))},
        // Year first is tried before day first, and a two-digit year is read in this century.
        {"04.03.18 10:11", QDateTime(QDate(2004, 3, 18), QTime(10, 11))},
        {"31.12.18", QDateTime(QDate(2031, 12, 18), QTime(0, 0))},
        {"31.12.2018", QDateTime(QDate(2018, 12, 31), QTime(0, 0))},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ParseDateTime(QString::fromUtf8(C.Text), -1), DateTimeFromQDateTime(C.Expected)) << C.Text;
    for (const char* Bad : {"word", "", "2018-13-45", "04.03.2018 25:00", "2018-03-04 05:06:07.123",
                            "04.03.2018 13:03:22 PM", "04.03.2018 0:03:22 AM", "04.03.2018 2:03:22 XM"})
        EXPECT_EQ(ParseDateTime(QString::fromUtf8(Bad), -1), -1) << Bad;
}

TEST(SplitText, DelimitersAndCase) {
    struct Case {
        const char* Text;
        const char* Delim;
        std::vector<const char*> Expected;
    };
    const Case Cases[] = {
        {"a/b//c/", "/", {"a", "b", "", "c"}},
        {"aBcbd", "B", {"a", "c", "d"}},
        {"/a", "/", {"", "a"}},
        {"", "/", {}},
        {"a;;b", ";;", {"a", "b"}},
    };
    for (const Case& C : Cases) {
        QStringList Expected;
        for (const char* E : C.Expected)
            Expected << QString::fromUtf8(E);
        EXPECT_EQ(SplitText(QString::fromUtf8(C.Text), QString::fromUtf8(C.Delim)), Expected) << C.Text;
    }
}

TEST(SplitPair, SlashSuffixTableAndThreeLetterDefault) {
    struct Case {
        const char* Pair;
        const char* Left;
        const char* Right;
    };
    const Case Cases[] = {
        {"eth/btc", "ETH", "BTC"},       {"BTCUSDT", "BTC", "USDT"},   {"STORJETH", "STORJ", "ETH"},
        {"NEOBTC", "NEO", "BTC"},        {"BTC-EUR", "BTC-", "EUR"},   {"XY/BTC", "XY", "BTC"},
        {" dash / eur ", "DASH", "EUR"}, {"BTCWAVES", "BTC", "WAVES"}, {"ab", "", "AB"},
        {"OP/BTC", "OP", "BTC"},         {"ar/usdt", "AR", "USDT"},    {"/BTC", "/", "BTC"},
    };
    for (const Case& C : Cases) {
        QString L, R;
        SplitPair(QString::fromUtf8(C.Pair), L, R);
        EXPECT_EQ(L, QString::fromUtf8(C.Left)) << C.Pair;
        EXPECT_EQ(R, QString::fromUtf8(C.Right)) << C.Pair;
    }
}

TEST(TextHelpers, SafeFileNameRemoveCharsFindQuoteChar) {
    EXPECT_EQ(SafeFileName(QStringLiteral("05.03.2018 14:22:10")), QStringLiteral("05.03.2018 14-22-10"));
    EXPECT_EQ(SafeFileName(QStringLiteral("a\\b/c?d*e|f\"g")), QStringLiteral("a_b_cde-fg"));
    EXPECT_EQ(SafeFileName(QString(100, u'x')).size(), 65);
    EXPECT_EQ(RemoveChars(QStringLiteral("eth/-_ b\\tc"), QStringLiteral("/\\-_ ")),
              QStringLiteral("ethbtc"));

    const QString S = QStringLiteral("a\"\"b\"c");
    EXPECT_EQ(FindQuoteChar(u'"', S, 1), 5);
    EXPECT_EQ(FindQuoteChar(u'"', S, 0), 5);
    EXPECT_EQ(FindQuoteChar(u'"', S, 6), 0);
    EXPECT_EQ(FindQuoteChar(u'"', S, 99), 0);
    EXPECT_EQ(FindQuoteChar(u'"', QStringLiteral("\""), 1), 1);
}
