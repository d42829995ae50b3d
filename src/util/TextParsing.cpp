#include "util/TextParsing.h"

#include <QRegularExpression>

#include <QLocale>
#include <array>
#include <charconv>
#include <optional>
#include <string>

TSplitResult SplitText(const QString& S, const QString& D) {
    TSplitResult Result;
    const qsizetype Len = S.size();
    const qsizetype DLen = D.size();
    if (DLen == 0)
        return Result;
    qsizetype Start = 0;
    qsizetype P = 0;
    while (P <= Len - DLen) {
        if (CompareTextInvariant(S.mid(P, DLen), D) == 0) {
            Result.append(S.mid(Start, P - Start));
            P += DLen;
            Start = P;
        } else {
            ++P;
        }
    }
    if (Start < Len)
        Result.append(S.mid(Start));
    return Result;
}

int CompareTextInvariant(const QString& A, const QString& B) {
    const int C = QString::compare(A, B, Qt::CaseInsensitive);
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

namespace {

bool IsBlank(QChar C) {
    return C == u' ' || C == u'\t';
}

// Checks S against the number grammar with the given decimal separator and hands back an ASCII copy
// with a point as separator for from_chars.
std::optional<TExtended> ConvertWithSeparator(const QString& S, QChar Sep) {
    qsizetype I = 0;
    const qsizetype N = S.size();
    while (I < N && IsBlank(S[I]))
        ++I;
    qsizetype End = N;
    while (End > I && IsBlank(S[End - 1]))
        --End;
    std::string Ascii;
    Ascii.reserve(static_cast<size_t>(End - I));
    if (I < End && (S[I] == u'+' || S[I] == u'-')) {
        if (S[I] == u'-')
            Ascii.push_back('-');
        ++I;
    }
    int Digits = 0;
    bool SeenSep = false;
    for (; I < End; ++I) {
        const QChar C = S[I];
        if (C >= u'0' && C <= u'9') {
            Ascii.push_back(static_cast<char>(C.unicode()));
            ++Digits;
        } else if (C == Sep && !SeenSep) {
            Ascii.push_back('.');
            SeenSep = true;
        } else {
            break;
        }
    }
    if (Digits == 0)
        return std::nullopt;
    if (I < End && (S[I] == u'e' || S[I] == u'E')) {
        Ascii.push_back('e');
        ++I;
        if (I < End && (S[I] == u'+' || S[I] == u'-'))
            Ascii.push_back(static_cast<char>(S[I++].unicode()));
        int ExpDigits = 0;
        for (; I < End && S[I] >= u'0' && S[I] <= u'9'; ++I, ++ExpDigits)
            Ascii.push_back(static_cast<char>(S[I].unicode()));
        if (ExpDigits == 0)
            return std::nullopt;
    }
    if (I != End)
        return std::nullopt;
    TExtended Value = 0;
    const auto [Ptr, Ec] = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), Value);
    if (Ec != std::errc() || Ptr != Ascii.data() + Ascii.size())
        return std::nullopt;
    return Value;
}

} // namespace

std::optional<TExtended> TryParseFloat(const QString& S) {
    const QString LocaleSep = QLocale().decimalPoint();
    const QChar Sep = LocaleSep.size() == 1 ? LocaleSep[0] : QChar(u'.');
    if (auto V = ConvertWithSeparator(S, Sep))
        return V;
    return ConvertWithSeparator(S, Sep == u'.' ? QChar(u',') : QChar(u'.'));
}

TExtended ParseFloat(const QString& S) {
    return TryParseFloat(S).value_or(0);
}

namespace {

QChar LocaleChar(const QString& S, QChar Default) {
    return S.size() == 1 ? S[0] : Default;
}

// The locale's form with its group separator removed and a point for its decimal separator; empty when
// Text is not in that form (groups of three digits after the first, the separator only between them).
QString PlainFromLocaleForm(const QString& Text, QChar Decimal, QChar Group) {
    QString Out;
    qsizetype I = 0;
    const qsizetype N = Text.size();
    if (I < N && (Text[I] == u'+' || Text[I] == u'-'))
        Out += Text[I++];
    int InGroup = 0;
    bool Grouped = false;
    for (; I < N && Text[I] != Decimal; ++I) {
        const QChar C = Text[I];
        if (C >= u'0' && C <= u'9') {
            Out += C;
            ++InGroup;
        } else if ((C == Group || (Group == QChar(0x00A0) && C == u' ')) && InGroup > 0 &&
                   (Grouped ? InGroup == 3 : InGroup <= 3)) {
            Grouped = true;
            InGroup = 0;
        } else {
            return {};
        }
    }
    if (InGroup == 0 || (Grouped && InGroup != 3))
        return {};
    if (I < N) {
        Out += u'.';
        for (++I; I < N; ++I) {
            if (!(Text[I] >= u'0' && Text[I] <= u'9'))
                return {};
            Out += Text[I];
        }
    }
    return Out;
}

} // namespace

std::optional<TExtended> ParseTypedNumber(const QString& S) {
    const QString T = S.trimmed();
    const QLocale L;
    const QChar Decimal = LocaleChar(L.decimalPoint(), u'.');
    const QChar Group = LocaleChar(L.groupSeparator(), Decimal == u'.' ? u',' : u'.');
    if (const QString Plain = PlainFromLocaleForm(T, Decimal, Group); !Plain.isEmpty())
        if (auto V = ConvertWithSeparator(Plain, u'.'))
            return V;
    return ConvertWithSeparator(T, u'.');
}

QString TypedNumberForms() {
    const QLocale L;
    const QChar Decimal = LocaleChar(L.decimalPoint(), u'.');
    const QChar Group = LocaleChar(L.groupSeparator(), Decimal == u'.' ? u',' : u'.');
    return QStringLiteral("1") + Group + QStringLiteral("234") + Decimal + QStringLiteral("56 or 1234.56");
}

TExtended ParseFloatDef(const QString& S, TExtended Default) {
    return TryParseFloat(S).value_or(Default);
}

namespace {

enum class TDateOrder { YMD, DMY, MDY };

struct TTimeOfDay {
    int H = 0, M = 0, S = 0;
};

bool ReadNumber(const QString& S, qsizetype& I, int& Value, int& Digits) {
    Value = 0;
    Digits = 0;
    while (I < S.size() && S[I] >= u'0' && S[I] <= u'9') {
        if (Digits >= 9)
            return false;
        Value = Value * 10 + (S[I].unicode() - u'0');
        ++Digits;
        ++I;
    }
    return Digits > 0;
}

void SkipBlanks(const QString& S, qsizetype& I) {
    while (I < S.size() && S[I] == u' ')
        ++I;
}

// Hours and minutes, optional seconds, then an optional AM/PM: "14:03", "14:03:22", "2:03 PM",
// "2:03:22 PM". An empty time is midnight.
bool ReadTime(const QString& S, qsizetype& I, TTimeOfDay& T) {
    int Digits;
    if (!ReadNumber(S, I, T.H, Digits) || I >= S.size() || S[I] != u':')
        return false;
    ++I;
    if (!ReadNumber(S, I, T.M, Digits))
        return false;
    if (I < S.size() && S[I] == u':') {
        ++I;
        if (!ReadNumber(S, I, T.S, Digits))
            return false;
    }
    SkipBlanks(S, I);
    const QString Rest = S.mid(I, 2).toUpper();
    if (Rest == u"AM"_qs || Rest == u"PM"_qs) {
        if (T.H == 0 || T.H > 12)
            return false;
        if (Rest == u"PM"_qs && T.H < 12)
            T.H += 12;
        else if (Rest == u"AM"_qs && T.H == 12)
            T.H = 0;
        I += 2;
        SkipBlanks(S, I);
    }
    return T.H < 24 && T.M < 60 && T.S < 60;
}

std::optional<TDateTime> TryDatePattern(const QString& S, TDateOrder Order) {
    qsizetype I = 0;
    SkipBlanks(S, I);
    int Values[3] = {0, 0, 0};
    int DigitCount[3] = {0, 0, 0};
    int Count = 0;
    while (Count < 3) {
        if (!ReadNumber(S, I, Values[Count], DigitCount[Count]))
            return std::nullopt;
        ++Count;
        if (I < S.size() && S[I] == u'-')
            ++I;
        else
            break;
    }
    if (Count < 2)
        return std::nullopt;
    const int CurrentYear = QDate::currentDate().year();
    int Y = 0, M = 0, D = 0;
    if (Count == 2) {
        Y = CurrentYear;
        if (Order == TDateOrder::DMY) {
            D = Values[0];
            M = Values[1];
        } else {
            M = Values[0];
            D = Values[1];
        }
    } else {
        switch (Order) {
        case TDateOrder::YMD:
            Y = Values[0], M = Values[1], D = Values[2];
            if (DigitCount[0] <= 2)
                Y += CurrentYear / 100 * 100;
            break;
        case TDateOrder::DMY:
            D = Values[0], M = Values[1], Y = Values[2];
            if (DigitCount[2] <= 2)
                Y += CurrentYear / 100 * 100;
            break;
        case TDateOrder::MDY:
            M = Values[0], D = Values[1], Y = Values[2];
            if (DigitCount[2] <= 2)
                Y += CurrentYear / 100 * 100;
            break;
        }
    }
    const QDate Date(Y, M, D);
    if (Y < 1 || Y > 9999 || !Date.isValid())
        return std::nullopt;
    TTimeOfDay T;
    SkipBlanks(S, I);
    if (I < S.size()) {
        if (!ReadTime(S, I, T))
            return std::nullopt;
    }
    if (I != S.size())
        return std::nullopt;
    return EncodeDateTime(Date, QTime(T.H, T.M, T.S));
}

} // namespace

std::optional<TDateTime> TryParseDateTime(const QString& Text) {
    const qsizetype FirstPoint = Text.indexOf(u'.');
    const bool DayFirst = FirstPoint >= 1; // 1-based position 2 or later
    QString S = Text;
    S.replace(u'/', u'-');
    S.replace(u'.', u'-');
    // "YY-..." patterns read like "YYYY-..." ones here, so each pair collapses into one order.
    static constexpr std::array<TDateOrder, 6> DayFirstList = {
        TDateOrder::YMD, TDateOrder::DMY, TDateOrder::MDY, TDateOrder::YMD, TDateOrder::DMY, TDateOrder::MDY};
    static constexpr std::array<TDateOrder, 6> MonthFirstList = {
        TDateOrder::YMD, TDateOrder::MDY, TDateOrder::DMY, TDateOrder::YMD, TDateOrder::MDY, TDateOrder::DMY};
    const auto& List = DayFirst ? DayFirstList : MonthFirstList;
    for (const TDateOrder Order : List)
        if (auto V = TryDatePattern(S, Order))
            return V;
    return std::nullopt;
}

TDateTime ParseDateTime(const QString& Text, TDateTime Default) {
    return TryParseDateTime(Text).value_or(Default);
}

QString SafeFileName(const QString& S) {
    QString R = S;
    R.replace(u':', u'-');
    R.replace(u'\\', u'_');
    R.replace(u'/', u'_');
    R.remove(u'?');
    R.remove(u'*');
    R.replace(u'|', u'-');
    R.remove(u'"');
    return R.left(65);
}

QString RemoveChars(const QString& S, const QString& Chars) {
    QString R = S;
    for (const QChar C : Chars)
        R.remove(C);
    return R;
}

int FindQuoteChar(QChar Q, QStringView S, qsizetype From) {
    if (From < 1)
        From = 1;
    const qsizetype Len = S.size();
    qsizetype I = From;
    while (I <= Len) {
        if (S[I - 1] == Q) {
            if (I < Len && S[I] == Q) {
                I += 2;
                continue;
            }
            return static_cast<int>(I);
        }
        ++I;
    }
    return 0;
}

namespace {
const std::array<const char16_t*, 28> kPairSuffixes = {
    u"USDT",  u"IOTA", u"IOST", u"QTUM", u"NANO", u"VIBE",  u"APPC",  u"DASH", u"STRAT", u"AION",
    u"NULS",  u"MANA", u"PIVX", u"TRIG", u"LEND", u"POWR",  u"NEBL",  u"WABI", u"WAVES", u"SALT",
    u"STEEM", u"LINK", u"CHAT", u"BCPT", u"YOYO", u"STORJ", u"WINGS", u"SNGLS"};

QString TrimBlanksAndControls(const QString& S) {
    qsizetype B = 0, E = S.size();
    while (B < E && S[B].unicode() <= 0x20)
        ++B;
    while (E > B && S[E - 1].unicode() <= 0x20)
        --E;
    return S.mid(B, E - B);
}
} // namespace

void SplitPair(const QString& Pair, QString& Left, QString& Right) {
    QString P = Pair;
    for (QChar& C : P)
        if (C >= u'a' && C <= u'z')
            C = QChar(C.unicode() - 32);
    const qsizetype Slash = P.indexOf(u'/');
    if (Slash >= 1) { // "OP/BTC": a coin of two letters is a coin
        Left = TrimBlanksAndControls(P.left(Slash));
        Right = TrimBlanksAndControls(P.mid(Slash + 1));
        return;
    }
    qsizetype L = 3;
    for (const char16_t* Suffix : kPairSuffixes) {
        const QString Sfx = QString::fromUtf16(Suffix);
        if (P.endsWith(Sfx)) {
            L = Sfx.size();
            break;
        }
    }
    Left = P.left(qMax<qsizetype>(0, P.size() - L));
    Right = P.right(L);
}

std::optional<bool> ParseSide(const QString& Text) {
    static const QStringList Buy{QStringLiteral("BUY"), QStringLiteral("B"), QStringLiteral("TRUE"),
                                 QStringLiteral("YES")};
    static const QStringList Sell{QStringLiteral("SELL"), QStringLiteral("S"), QStringLiteral("FALSE"),
                                  QStringLiteral("NO")};
    const QString T = Text.trimmed().toUpper();
    if (Buy.contains(T))
        return true;
    if (Sell.contains(T))
        return false;
    // LIMIT_BUY, "Market sell": one of the two words among others.
    static const QRegularExpression NotLetters(QStringLiteral("[^A-Z]+"));
    const QStringList Words = T.split(NotLetters, Qt::SkipEmptyParts);
    const bool HasBuy = Words.contains(QStringLiteral("BUY")),
               HasSell = Words.contains(QStringLiteral("SELL"));
    if (HasBuy != HasSell)
        return HasBuy;
    return std::nullopt;
}
