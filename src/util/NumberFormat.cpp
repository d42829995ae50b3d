#include "util/NumberFormat.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace {
QString LocaleDecimalPoint() {
    return QLocale().decimalPoint();
}
} // namespace

QString FormatFixed(TExtended Value, int Decimals) {
    if (!std::isfinite(Value))
        return std::isnan(Value) ? QStringLiteral("NAN")
                                 : (Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    char Buf[128];
    auto [Ptr, Ec] = std::to_chars(Buf, Buf + sizeof(Buf), Value, std::chars_format::fixed, Decimals);
    if (Ec != std::errc()) // beyond 10^100: not a quantity any ledger holds
        return QString::number(static_cast<double>(Value), 'g', 20);
    QString Text = QString::fromLatin1(Buf, Ptr - Buf);
    if (Decimals > 0)
        Text.replace(u'.', LocaleDecimalPoint());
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
