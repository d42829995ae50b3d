#include "core/CoinCodes.h"

#include "util/ExchangeCodes.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <tuple>

QStringList RenameExchangeCodes(TLedger& Ledger) {
    // This runs at every load: each exchange spelling is looked at once, each of its codes is translated
    // once, and an entry of an exchange without codes of its own costs one comparison.
    QHash<QString, QHash<QString, QString>*> Tables; // spelling -> its code's common code; null: none
    std::map<QString, QHash<QString, QString>> Owned;
    QString LastExchange;
    QHash<QString, QString>* Table = nullptr;
    bool First = true;
    std::map<std::tuple<QString, QString, QString>, int> Renamed; // (exchange, from, to) -> entries
    QSet<QString> Touched;
    for (int I = 0; I < Ledger.TradesList.Count(); ++I) {
        TTradeData* E = Ledger.TradesList[I];
        if (First || E->Exchange != LastExchange) {
            First = false;
            LastExchange = E->Exchange;
            const auto Known = Tables.constFind(E->Exchange);
            if (Known != Tables.constEnd()) {
                Table = *Known;
            } else {
                // An exchange writes coins its own way when the table changes one of its codes.
                const bool Own =
                    CommonCoinCode(E->Exchange, QStringLiteral("XBT")) != QStringLiteral("XBT") ||
                    CommonCoinCode(E->Exchange, QStringLiteral("UST")) != QStringLiteral("UST");
                Table = Own ? &Owned[E->Exchange] : nullptr;
                Tables.insert(E->Exchange, Table);
            }
        }
        if (!Table)
            continue;
        std::pair<QString, QString> InEntry[3];
        int Changes = 0;
        for (QString* Sym : {&E->SymbolLeft, &E->SymbolRight, &E->CommissionSymbol}) {
            if (Sym->isEmpty())
                continue;
            auto Common = Table->constFind(*Sym);
            if (Common == Table->constEnd())
                Common = Table->insert(*Sym, CommonCoinCode(E->Exchange, *Sym));
            if (*Common == *Sym)
                continue;
            const std::pair<QString, QString> Change{*Sym, *Common};
            if (std::find(InEntry, InEntry + Changes, Change) == InEntry + Changes)
                InEntry[Changes++] = Change;
            Touched.insert(*Sym);
            Touched.insert(*Common);
            *Sym = *Common;
        }
        for (int C = 0; C < Changes; ++C)
            ++Renamed[{E->Exchange, InEntry[C].first, InEntry[C].second}];
    }
    if (Renamed.empty())
        return {};
    Ledger.SetModified(true);
    Ledger.RecountFunds(QStringList(Touched.begin(), Touched.end()));
    Ledger.Listener().HoldingsChanged();
    QStringList Texts;
    for (const auto& [Key, Count] : Renamed)
        Texts << QStringLiteral("%1 %2 %3 renamed from %4 to %5")
                     .arg(Count)
                     .arg(std::get<0>(Key), Count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
                          std::get<1>(Key), std::get<2>(Key));
    return Texts;
}
