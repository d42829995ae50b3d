#include "core/CoinCodes.h"

#include "util/ExchangeCodes.h"

#include <map>
#include <set>
#include <tuple>

QStringList RenameExchangeCodes(TLedger& Ledger) {
    // (exchange, from, to) -> entries
    std::map<std::tuple<QString, QString, QString>, int> Renamed;
    QStringList Touched;
    for (int I = 0; I < Ledger.TradesList.Count(); ++I) {
        TTradeData* E = Ledger.TradesList[I];
        bool Changed = false;
        std::set<std::pair<QString, QString>> InEntry;
        for (QString* Sym : {&E->SymbolLeft, &E->SymbolRight, &E->CommissionSymbol}) {
            const QString Common = CommonCoinCode(E->Exchange, *Sym);
            if (Common == *Sym)
                continue;
            InEntry.emplace(*Sym, Common);
            Touched << *Sym << Common;
            *Sym = Common;
            Changed = true;
        }
        if (Changed)
            for (const auto& [From, To] : InEntry)
                ++Renamed[{E->Exchange, From, To}];
    }
    if (Renamed.empty())
        return {};
    Touched.removeDuplicates();
    Ledger.SetModified(true);
    Ledger.RecountFunds(Touched);
    Ledger.Listener().HoldingsChanged();
    QStringList Texts;
    for (const auto& [Key, Count] : Renamed)
        Texts << QStringLiteral("%1 %2 %3 renamed from %4 to %5")
                     .arg(Count)
                     .arg(std::get<0>(Key), Count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
                          std::get<1>(Key), std::get<2>(Key));
    return Texts;
}
