#include "core/ExchangeHoldings.h"

#include "util/NumberFormat.h"

#include <QHash>
#include <algorithm>
#include <map>

std::vector<TExchangeHolding> HoldingsByExchange(const TLedger& Ledger) {
    // One pass: sums by exchange (lowered) and symbol; the first spelling met names the group. Each
    // spelling is lowered once, not once per entry.
    QHash<QString, QString> Names;
    std::map<QString, QHash<QString, TExtended>> Sums; // its nodes stay put: BySpelling points into it
    QHash<QString, QHash<QString, TExtended>*> BySpelling;
    Ledger.TradesList.ForEach([&](int, const TTradeData* E) {
        QHash<QString, TExtended>*& Coins = BySpelling[E->Exchange];
        if (!Coins) {
            const QString Key = E->Exchange.trimmed().toLower();
            if (!Names.contains(Key))
                Names.insert(Key, Key.isEmpty() ? NoExchangeGroup : E->Exchange.trimmed());
            Coins = &Sums[Key];
        }
        ForEachFundChange(*E, [Coins](const QString& Sym, TExtended Q) {
            if (!Sym.isEmpty())
                (*Coins)[Sym] += Q;
        });
    });
    std::vector<TExchangeHolding> Out;
    for (const auto& [Key, Coins] : Sums)
        for (auto C = Coins.cbegin(); C != Coins.cend(); ++C)
            if (C.value() != 0)
                Out.push_back({Names.value(Key), C.key(), C.value()});
    std::sort(Out.begin(), Out.end(), [](const TExchangeHolding& A, const TExchangeHolding& B) {
        const int Ex = A.Exchange.compare(B.Exchange, Qt::CaseInsensitive);
        return Ex != 0 ? Ex < 0 : A.Symbol < B.Symbol;
    });
    return Out;
}

QStringList MissingHistoryTexts(const std::vector<TExchangeHolding>& Holdings) {
    QStringList Texts;
    for (const TExchangeHolding& H : Holdings)
        // Below what rounding of eight decimals leaves: a real shortfall, not a remainder of division.
        if (H.Qty < -0.000000005L)
            Texts << QStringLiteral(
                         "%1: %2 \u2212%3: more sold or withdrawn than bought or deposited; earlier "
                         "history is missing")
                         .arg(H.Exchange, H.Symbol, FormatNumber(8, false, -H.Qty));
    return Texts;
}
