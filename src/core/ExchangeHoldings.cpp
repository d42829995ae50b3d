#include "core/ExchangeHoldings.h"

#include "util/NumberFormat.h"

#include <QHash>
#include <algorithm>
#include <map>

std::vector<TExchangeHolding> HoldingsByExchange(const TLedger& Ledger,
                                                 std::map<QString, TDateTime>* FirstEntries) {
    // One pass: sums by exchange (lowered) and symbol; the first spelling met names the group. Each
    // spelling is lowered once, not once per entry.
    struct TGroup {
        QString Name;
        QHash<QString, TExtended> Coins;
        TDateTime First = 0;
    };
    std::map<QString, TGroup> Groups; // its nodes stay put: BySpelling points into it
    QHash<QString, TGroup*> BySpelling;
    Ledger.TradesList.ForEach([&](int, const TTradeData* E) {
        TGroup*& Group = BySpelling[E->Exchange];
        if (!Group) {
            const QString Key = E->Exchange.trimmed().toLower();
            Group = &Groups[Key];
            if (Group->Name.isEmpty())
                Group->Name = Key.isEmpty() ? NoExchangeGroup : E->Exchange.trimmed();
        }
        if (Group->First == 0 || E->Date < Group->First)
            Group->First = E->Date;
        QHash<QString, TExtended>* Coins = &Group->Coins;
        ForEachFundChange(*E, [Coins](const QString& Sym, TExtended Q) {
            if (!Sym.isEmpty())
                (*Coins)[Sym] += Q;
        });
    });
    std::vector<TExchangeHolding> Out;
    for (const auto& [Key, Group] : Groups) {
        if (FirstEntries)
            (*FirstEntries)[Group.Name] = Group.First;
        for (auto C = Group.Coins.cbegin(); C != Group.Coins.cend(); ++C)
            if (C.value() != 0)
                Out.push_back({Group.Name, C.key(), C.value()});
    }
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
