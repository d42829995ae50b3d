#include "cli/CliSupport.h"

#include "net/ExchangeRegistry.h"
#include "util/NumberFormat.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>

TArgs ParseArgs(const QStringList& Args, const QStringList& ValueOptions, const QStringList& FlagOptions) {
    TArgs Out;
    for (qsizetype I = 0; I < Args.size(); ++I) {
        const QString& A = Args[I];
        if (A == QStringLiteral("-h")) {
            Out.Flags << QStringLiteral("--help");
        } else if (!A.startsWith(QStringLiteral("--"))) {
            Out.Words << A;
        } else if (ValueOptions.contains(A)) {
            if (I + 1 >= Args.size())
                throw TCliError(QStringLiteral("%1 needs a value").arg(A));
            Out.Values.emplace(A, Args[++I]);
        } else if (FlagOptions.contains(A) || A == QStringLiteral("--help")) {
            Out.Flags << A;
        } else {
            throw TCliError(QStringLiteral("Unknown option %1").arg(A));
        }
    }
    return Out;
}

// Exactly Decimals decimals with ".": sums of money to the cent, of BTC to the satoshi.
QString CliFixed(TExtended Value, int Decimals) {
    QString Text;
    AppendFixed(Text, Value, Decimals, QStringLiteral("."));
    return Text;
}

// Up to 18 significant digits with "." and no trailing zeros.
QString CliNumber(TExtended Value) {
    if (Value == 0 || !std::isfinite(Value))
        return std::isfinite(Value) ? QStringLiteral("0") : QStringLiteral("nan");
    const int Exponent = static_cast<int>(std::floor(std::log10(std::fabs(Value))));
    const int Decimals = std::clamp(17 - Exponent, 0, 60);
    char Buf[128];
    const auto [Ptr, Ec] = std::to_chars(Buf, Buf + sizeof(Buf), Value, std::chars_format::fixed, Decimals);
    QString Text = Ec == std::errc() ? QString::fromLatin1(Buf, Ptr - Buf) : QStringLiteral("0");
    if (Text.contains(u'.')) {
        while (Text.endsWith(u'0'))
            Text.chop(1);
        if (Text.endsWith(u'.'))
            Text.chop(1);
    }
    return Text;
}

QString CsvText(const QString& S) {
    if (!S.contains(u';') && !S.contains(u'"') && !S.contains(u'\n') && !S.contains(u'\r'))
        return S;
    QString Quoted = S;
    Quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + Quoted + u'"';
}

QString CliDate(TDateTime Value) {
    return QDateTimeFromDateTime(Value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString EntryKind(const TTradeData& E) {
    if (E.IsDeposit)
        return QStringLiteral("Deposit");
    if (E.IsWithdrawal)
        return QStringLiteral("Withdrawal");
    return E.IsBuyer ? QStringLiteral("Buy") : QStringLiteral("Sell");
}

QString ReadSecret(const QString& Source) {
    QFile File;
    if (Source == QStringLiteral("-")) {
        if (!File.open(stdin, QIODevice::ReadOnly))
            throw TCliError(QStringLiteral("Cannot read standard input"));
    } else {
        File.setFileName(Source);
        if (!File.open(QIODevice::ReadOnly))
            throw TCliError(QStringLiteral("Cannot read %1: %2").arg(Source, File.errorString()));
    }
    QString Text = QString::fromUtf8(File.readAll());
    while (Text.endsWith(u'\n') || Text.endsWith(u'\r'))
        Text.chop(1);
    return Text;
}

int ExchangeIndex(const QString& Name) {
    for (int I = 0; I < ExchangeCount; ++I)
        if (ExchangeInfos()[I].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return I;
    QStringList Names;
    for (const TExchangeInfo& Info : ExchangeInfos())
        Names << Info.Name;
    throw TCliError(
        QStringLiteral("Unknown exchange %1 (one of %2)").arg(Name, Names.join(QStringLiteral(", "))));
}

QDate ParseDay(const QString& Text) {
    const QDate D = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    if (!D.isValid())
        throw TCliError(QStringLiteral("Not a date (YYYY-MM-DD): %1").arg(Text));
    return D;
}
