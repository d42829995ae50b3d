#include "util/NumberFormat.h"
#include "support/TestData.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST(FormatNumber, TrimsZerosAndUsesTwoDecimalsAbove99) {
    struct Case {
        int Decimals;
        bool Plus;
        TExtended Value;
        const char* Point;
        const char* Comma;
    };
    const Case Cases[] = {
        {8, false, 0.5L, "0.5", "0,5"},
        {2, true, 1.0L, "+1", "+1"},
        {2, false, 123.456L, "123.46", "123,46"},
        {8, false, 150.0L, "150", "150"},
        {2, true, -3.5L, "-3.5", "-3,5"},
        {8, false, 0.00000001L, "0.00000001", "0,00000001"},
        {8, false, 0.0L, "0", "0"},
        {2, false, 1234567.891L, "1234567.89", "1234567,89"},
        {0, false, 42.0L, "42", "42"},
    };
    for (const Case& C : Cases) {
        {
            TLocaleScope Scope(QLocale(QLocale::English, QLocale::UnitedStates));
            EXPECT_EQ(FormatNumber(C.Decimals, C.Plus, C.Value), QString::fromUtf8(C.Point));
        }
        {
            TLocaleScope Scope(QLocale(QLocale::German, QLocale::Germany));
            EXPECT_EQ(FormatNumber(C.Decimals, C.Plus, C.Value), QString::fromUtf8(C.Comma));
        }
    }
}

TEST(FormatSatoshi, TakesEightFractionDigits) {
    struct Case {
        TExtended Value;
        const char* Expected;
    };
    const Case Cases[] = {{0.00001234L, "1234"},     {0.0005L, "50000"}, {0.0L, "0"},
                          {0.12345678L, "12345678"}, {2.00000001L, "1"}, {0.000000004L, "0"}};
    for (const Case& C : Cases)
        EXPECT_EQ(FormatSatoshi(C.Value), QString::fromUtf8(C.Expected)) << static_cast<double>(C.Value);
    TLocaleScope Scope(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatSatoshi(0.00001234L), QStringLiteral("1234"));
}

TEST(FormatAmount, SatoshiBelowThreshold) {
    EXPECT_EQ(FormatAmount(BitcoinSign, 8, 0.0005L, 0.001L), QStringLiteral("50000 sat"));
    EXPECT_EQ(FormatAmount(BitcoinSign, 8, 0.25L, 0.001L), QStringLiteral("0.25 ") + BitcoinSign);
}

TEST(FormatFixed, RoundsFromTheFullExtendedValue) {
    EXPECT_EQ(FormatFixed(1234.5L, 2), QStringLiteral("1234.50"));
    EXPECT_EQ(FormatFixed(2.0L, 8), QStringLiteral("2.00000000"));
    EXPECT_EQ(FormatFixed(-0.000000005L, 8), QStringLiteral("-0.00000001"));
    EXPECT_EQ(FormatFixed(7.0L, 0), QStringLiteral("7"));
}

TEST(FormatFixed, GivesTheStandardLibrarysDigitsForEveryMagnitude) {
    auto Library = [](TExtended V, int Decimals) {
        char Buf[512];
        const auto Result = std::to_chars(Buf, Buf + sizeof(Buf), V, std::chars_format::fixed, Decimals);
        return QString::fromLatin1(Buf, Result.ptr - Buf);
    };
    // Halves at the last place (to even), values just beside them, signs, tiny and huge values.
    std::vector<TExtended> Values = {0.125L,
                                     0.375L,
                                     2.5L,
                                     3.5L,
                                     0.005L,
                                     -0.125L,
                                     1e-12L,
                                     -1e-12L,
                                     -0.0L,
                                     0.0L,
                                     1e19L,
                                     18446744073709551615.0L,
                                     9.2233720368547758e18L,
                                     1e-40L,
                                     std::nextafter(0.125L, 1.0L),
                                     std::nextafter(0.125L, 0.0L),
                                     123456789.123456789L};
    std::mt19937_64 Random(11);
    for (int I = 0; I < 200000; ++I) {
        const TExtended Mantissa = static_cast<TExtended>(Random()) / 18446744073709551616.0L;
        const int Exp = static_cast<int>(Random() % 120) - 60;
        Values.push_back((Random() & 1 ? -1 : 1) * std::ldexp(Mantissa, Exp));
        // Prices and quantities as exchanges state them: decimal texts.
        Values.push_back(static_cast<TExtended>(Random() % 100000000) / 1000000.0L);
    }
    for (const TExtended V : Values)
        for (const int Decimals : {0, 2, 8})
            ASSERT_EQ(FormatFixed(V, Decimals), Library(V, Decimals))
                << static_cast<double>(V) << " " << Decimals;
}
