#include "util/NumberFormat.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace {
QString LocaleDecimalPoint() {
    return QLocale().decimalPoint();
}

// The digits of Value with Decimals places, exactly as std::to_chars(fixed) gives them (the exact binary
// value rounded half to even), for the values reports are made of: integer arithmetic instead of the
// library's general routine, which is several times slower on extended precision. Returns the end of the
// text in Buf, or nullptr when Value lies outside what this handles.
char* FixedDigits(char* Buf, TExtended Value, int Decimals) {
    static constexpr unsigned __int128 Powers[] = {1,      10,      100,      1000,     10000,
                                                   100000, 1000000, 10000000, 100000000};
    if (Decimals < 0 || Decimals > 8)
        return nullptr;
    int Exp = 0;
    const TExtended Fraction = std::frexp(std::fabs(Value), &Exp);
    // The significand as a 64-bit integer: |Value| = Mantissa * 2^Exp.
    const auto Mantissa = static_cast<std::uint64_t>(std::ldexp(Fraction, 64));
    Exp -= 64;
    if (Exp > -1 || Exp < -64 - 100)
        return nullptr; // whole numbers of 2^64 and more, or tiny values: the general routine
    const unsigned __int128 Scaled = static_cast<unsigned __int128>(Mantissa) * Powers[Decimals]; // < 2^91
    const int Shift = -Exp;
    unsigned __int128 Whole = 0;
    bool Up = false;
    if (Shift < 128) {
        Whole = Scaled >> Shift;
        const unsigned __int128 Rest = Scaled & ((static_cast<unsigned __int128>(1) << Shift) - 1);
        const unsigned __int128 Half = static_cast<unsigned __int128>(1) << (Shift - 1);
        Up = Rest > Half || (Rest == Half && (Whole & 1) != 0);
    } // else below 2^-37 after scaling: rounds to 0
    Whole += Up ? 1 : 0;
    char Digits[48];
    int N = 0;
    do {
        Digits[N++] = static_cast<char>('0' + static_cast<int>(Whole % 10));
        Whole /= 10;
    } while (Whole != 0);
    while (N <= Decimals)
        Digits[N++] = '0';
    char* Out = Buf;
    if (std::signbit(Value))
        *Out++ = '-';
    for (int I = N - 1; I >= 0; --I) {
        *Out++ = Digits[I];
        if (I == Decimals && Decimals > 0)
            *Out++ = '.';
    }
    return Out;
}
} // namespace

void AppendFixed(QString& Out, TExtended Value, int Decimals, const QString& DecimalPoint) {
    if (!std::isfinite(Value)) {
        Out += std::isnan(Value) ? QStringLiteral("NAN")
                                 : (Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
        return;
    }
    char Buf[128];
    char* Ptr = Value == 0 ? nullptr : FixedDigits(Buf, Value, Decimals);
    if (!Ptr) {
        auto [End, Ec] = std::to_chars(Buf, Buf + sizeof(Buf), Value, std::chars_format::fixed, Decimals);
        if (Ec != std::errc()) { // beyond 10^100: not a quantity any ledger holds
            Out += QString::number(static_cast<double>(Value), 'g', 20);
            return;
        }
        Ptr = End;
    }
    for (const char* C = Buf; C != Ptr; ++C)
        if (*C == '.')
            Out += DecimalPoint;
        else
            Out += QLatin1Char(*C);
}

QString FormatFixed(TExtended Value, int Decimals) {
    QString Text;
    AppendFixed(Text, Value, Decimals, Decimals > 0 ? LocaleDecimalPoint() : QString());
    return Text;
}

QString FormatNumber(int Decimals, bool WithPlus, TExtended Value) {
    QString Text = Value > 99 ? FormatFixed(Value, 2) : FormatFixed(Value, Decimals);
    if (WithPlus && Value > 0)
        Text.prepend(u'+');
    const QString Sep = LocaleDecimalPoint();
    const qsizetype SepPos = Text.indexOf(Sep);
    if (SepPos >= 0) {
        qsizetype End = Text.size();
        while (End > SepPos + Sep.size() && Text[End - 1] == u'0')
            --End;
        if (End == SepPos + Sep.size())
            End = SepPos;
        Text.truncate(End);
    }
    return Text;
}

QString FormatSatoshi(TExtended Value) {
    TExtended IntPart;
    const TExtended Frac = std::modf(Value, &IntPart);
    const QString Text = FormatFixed(Frac, 8);
    const QString Sep = LocaleDecimalPoint();
    const qsizetype SepPos = Text.indexOf(Sep);
    const QString Digits = SepPos >= 0 ? Text.mid(SepPos + Sep.size(), 8) : QString();
    bool Ok = false;
    const qint64 Sat = Digits.toLongLong(&Ok);
    return QString::number(Ok ? Sat : 0);
}

QString FormatAmount(const QString& Sym, int Decimals, TExtended Value, TExtended Threshold) {
    if (Value < Threshold)
        return FormatSatoshi(Value) + QStringLiteral(" sat");
    return FormatNumber(Decimals, false, Value) + u' ' + Sym;
}
