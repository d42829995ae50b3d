#include "util/GeneralHelpers.h"

#include <QUuid>
#include <array>
#include <limits>

namespace {
struct TCurrencyRow {
    const char16_t* Code;
    const char16_t* Sign;
};

constexpr TCurrencyRow kCurrencies[] = {
#include "util/CurrencyTable.inc"
};
static_assert(std::size(kCurrencies) == 103);
} // namespace

QString GetAppVersion() {
    return QStringLiteral(TALLYVANE_VERSION);
}

std::int32_t VersionToInt(int Digits, const QString& Version) {
    QString S = Version;
    if (Digits > 0) {
        for (qsizetype P = Version.size() - 1; P >= 0; --P) {
            if (S[P] != u'.')
                continue;
            const qsizetype Following = S.size() - 1 - P;
            S.remove(P, 1);
            const qsizetype D = Following % Digits;
            if (D > 0)
                S.insert(P, QString(Digits - D, u'0'));
        }
    }
    if (S.isEmpty())
        return 0;
    qsizetype I = 0;
    const bool Negative = S[0] == u'-';
    if (S[0] == u'-' || S[0] == u'+')
        ++I;
    if (I == S.size())
        return 0;
    std::int64_t Value = 0;
    for (; I < S.size(); ++I) {
        if (S[I] < u'0' || S[I] > u'9')
            return 0;
        Value = Value * 10 + (S[I].unicode() - u'0');
        if (Value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return 0;
    }
    Value = Negative ? -Value : Value;
    if (Value > std::numeric_limits<std::int32_t>::max() || Value < std::numeric_limits<std::int32_t>::min())
        return 0;
    return static_cast<std::int32_t>(Value);
}

QString CurrencyCodeToSign(const QString& Code) {
    for (const auto& Row : kCurrencies)
        if (Code == QStringView(Row.Code))
            return QString::fromUtf16(Row.Sign);
    return Code;
}

QString CurrencySignToCode(const QString& Sign) {
    for (const auto& Row : kCurrencies)
        if (Sign == QStringView(Row.Sign))
            return QString::fromUtf16(Row.Code);
    return Sign;
}

QString NewGUIDString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
