#include "core/ExchangeBalances.h"

#include "util/NumberFormat.h"
#include "util/TextParsing.h"

#include <QDate>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace {

// The shortest text that reads back as the same value: balances are compared, so nothing is rounded.
QString ExactText(TExtended Value) {
    char Buf[64];
    const auto [Ptr, Ec] = std::to_chars(Buf, Buf + sizeof(Buf), Value);
    return Ec == std::errc() ? QString::fromLatin1(Buf, Ptr - Buf) : QStringLiteral("0");
}

QString DayText(TDateTime Date) {
    return DateOf(Date).toString(Qt::ISODate);
}

} // namespace

QString TBalanceBook::Load(const QString& LedgerId) {
    fLedgerId = LedgerId;
    fAll.clear();
    QJsonObject Root;
    QString Error;
    fFile.Load(LedgerId, Root, Error);
    const QJsonObject Exchanges = Root.value(QStringLiteral("Balances")).toObject();
    for (auto E = Exchanges.begin(); E != Exchanges.end(); ++E) {
        const QJsonObject Object = E.value().toObject();
        TExchangeBalances B;
        B.Exchange = E.key();
        B.AtMs = static_cast<std::int64_t>(Object.value(QStringLiteral("At")).toDouble());
        B.Problem = Object.value(QStringLiteral("Problem")).toString();
        const QJsonObject Coins = Object.value(QStringLiteral("Coins")).toObject();
        for (auto C = Coins.begin(); C != Coins.end(); ++C)
            // A figure that cannot be read is no figure: the coin counts as not listed.
            if (const auto Qty = TryParseFloat(C.value().toString()); Qty && std::isfinite(*Qty))
                B.Coins[C.key()] = *Qty;
        if (B.AtMs > 0)
            fAll[B.Exchange] = std::move(B);
    }
    return Error;
}

QString TBalanceBook::Set(const TExchangeBalances& Balances) {
    fAll[Balances.Exchange] = Balances;
    QJsonObject Exchanges;
    for (const auto& [Name, B] : fAll) {
        QJsonObject Coins;
        for (const auto& [Symbol, Qty] : B.Coins)
            Coins.insert(Symbol, ExactText(Qty));
        QJsonObject Object{{QStringLiteral("At"), static_cast<double>(B.AtMs)},
                           {QStringLiteral("Coins"), Coins}};
        if (!B.Problem.isEmpty())
            Object.insert(QStringLiteral("Problem"), B.Problem);
        Exchanges.insert(Name, Object);
    }
    return fFile.Save(fLedgerId, QJsonObject{{QStringLiteral("Balances"), Exchanges}});
}

std::vector<TExchangeBalances> TBalanceBook::List() const {
    std::vector<TExchangeBalances> Out;
    for (const auto& [Name, B] : fAll)
        Out.push_back(B);
    return Out;
}

bool BalancesAgree(TExtended Ledger, TExtended Reported) {
    const TExtended Difference = std::fabs(Ledger - Reported);
    return Difference <= BalanceDust ||
           Difference <= std::max(std::fabs(Ledger), std::fabs(Reported)) * 1e-6L;
}

QString TBalanceSummary::Text() const {
    if (!Problem.isEmpty())
        return QStringLiteral("%1: balances unknown: %2").arg(Exchange, Problem);
    return QStringLiteral("%1: %2 %3, %4 %5")
        .arg(Exchange)
        .arg(Agree)
        .arg(Agree == 1 ? QStringLiteral("coin agrees") : QStringLiteral("coins agree"))
        .arg(Differ)
        .arg(Differ == 1 ? QStringLiteral("differs") : QStringLiteral("differ"));
}

bool TBalanceCheck::AnyDiffers() const {
    return std::any_of(Exchanges.begin(), Exchanges.end(),
                       [](const TBalanceSummary& S) { return S.Differ > 0; });
}

bool TBalanceCheck::AnyUnknown() const {
    return std::any_of(Exchanges.begin(), Exchanges.end(),
                       [](const TBalanceSummary& S) { return !S.Problem.isEmpty(); });
}

QStringList TBalanceCheck::DifferingOn(const QString& Symbol) const {
    QStringList On;
    for (const TBalanceRow& R : Rows)
        if (!R.Agree && R.Symbol == Symbol && !On.contains(R.Exchange))
            On << R.Exchange;
    return On;
}

TBalanceCheck CheckBalances(const TLedger& Ledger, const std::vector<TExchangeBalances>& Balances) {
    TBalanceCheck Check;
    std::map<QString, TDateTime> FirstEntries;
    const std::vector<TExchangeHolding> Held = HoldingsByExchange(Ledger, &FirstEntries);
    Check.MissingHistory = MissingHistoryTexts(Held);
    // The ledger's groups by lowered name: the user may have typed "kraken" for Kraken.
    std::map<QString, std::map<QString, TExtended>> ByExchange;
    std::map<QString, TDateTime> FirstByKey;
    for (const TExchangeHolding& H : Held)
        ByExchange[H.Exchange.toLower()][H.Symbol] += H.Qty;
    for (const auto& [Name, First] : FirstEntries)
        FirstByKey[Name.toLower()] = First;
    for (const TExchangeBalances& B : Balances) {
        TBalanceSummary Summary{B.Exchange, B.AtMs, 0, 0, B.Problem, 0};
        const QString Key = B.Exchange.toLower();
        if (const auto F = FirstByKey.find(Key); F != FirstByKey.end())
            Summary.FirstEntry = F->second;
        if (B.Problem.isEmpty()) {
            const std::map<QString, TExtended>& Ours = ByExchange[Key];
            std::set<QString> Symbols;
            for (const auto& [Symbol, Qty] : Ours)
                Symbols.insert(Symbol);
            for (const auto& [Symbol, Qty] : B.Coins)
                Symbols.insert(Symbol);
            for (const QString& Symbol : Symbols) {
                const auto O = Ours.find(Symbol);
                const auto T = B.Coins.find(Symbol);
                TBalanceRow Row{B.Exchange, Symbol, O == Ours.end() ? 0 : O->second,
                                T == B.Coins.end() ? 0 : T->second, true};
                // What neither side really holds (a remainder of division on ours) is no row.
                if (std::fabs(Row.Ledger) <= BalanceDust && std::fabs(Row.Reported) <= BalanceDust)
                    continue;
                Row.Agree = BalancesAgree(Row.Ledger, Row.Reported);
                ++(Row.Agree ? Summary.Agree : Summary.Differ);
                Check.Rows.push_back(std::move(Row));
            }
        }
        Check.Exchanges.push_back(std::move(Summary));
    }
    return Check;
}

QString BalanceDifferenceText(const TBalanceRow& Row, TDateTime FirstEntry) {
    if (Row.Agree)
        return QStringLiteral("The ledger agrees with %1.").arg(Row.Exchange);
    const TExtended Difference = Row.Difference();
    const QString Amount = FormatNumber(8, false, std::fabs(Difference)) + u' ' + Row.Symbol;
    const QString Where = FirstEntry > 0
                              ? QStringLiteral("before %1 (the first %2 entry) or since the last update")
                                    .arg(DayText(FirstEntry), Row.Exchange)
                              : QStringLiteral("(the ledger holds no %1 entry)").arg(Row.Exchange);
    if (Difference < 0)
        return QStringLiteral(
                   "The ledger holds %1 less than %2 says: a deposit, reward or trade is missing %3.")
            .arg(Amount, Row.Exchange, Where);
    return QStringLiteral("The ledger holds %1 more than %2 says: a withdrawal, fee or trade is missing %3.")
        .arg(Amount, Row.Exchange, Where);
}
