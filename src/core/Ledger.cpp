#include "core/Ledger.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

int TLedger::FindInsertIndex(int From, int To, const TTradeData& Item) const {
    const int Count = TradesList.Count();
    for (;;) {
        const int Result = (From >= 0 && From <= Count) ? From : 0;
        if (To < From || From < 0)
            return Result;
        const int Mid = static_cast<int>((static_cast<unsigned>(From) + static_cast<unsigned>(To)) / 2);
        if (Mid >= Count)
            return Result;
        const TDateTime MidDate = TradesList[Mid]->Date;
        if (MidDate > Item.Date)
            To = Mid - 1;
        else if (MidDate == Item.Date)
            return Mid;
        else
            From = Mid + 1;
    }
}

int TLedger::FindTradeByDate(int From, int To, TDateTime Date) const {
    const int Count = TradesList.Count();
    for (;;) {
        if (To < From || From < 0)
            return -1;
        const int Mid = static_cast<int>((static_cast<unsigned>(From) + static_cast<unsigned>(To)) / 2);
        if (Mid >= Count)
            return -1;
        const TDateTime MidDate = TradesList[Mid]->Date;
        if (MidDate > Date)
            To = Mid - 1;
        else if (MidDate == Date)
            return Mid;
        else
            From = Mid + 1;
    }
}

int TLedger::AddTrade(std::unique_ptr<TTradeData> Item, bool Refresh) {
    SetModified(true);
    const int Count = TradesList.Count();
    // Later than every entry: the search would walk right to the end; skip it.
    const int Index =
        (Count > 0 && TradesList.Last()->Date < Item->Date) ? Count : FindInsertIndex(0, Count - 1, *Item);
    const TTradeData& Ref = *Item;
    TradesList.Insert(Index, std::move(Item));
    ApplyTrade(Ref, +1, Refresh);
    return Index;
}

void TLedger::UpdateTrade(const TTradeData* Old, PTradeData Current) {
    if (Old) {
        const int Hint = FindTradeByDate(0, TradesList.Count() - 1, Old->Date);
        const int At = TradesList.IndexOf(Current, Hint);
        if (At >= 0) {
            std::unique_ptr<TTradeData> Owned = TradesList.Take(At);
            const int NewIndex = FindInsertIndex(0, TradesList.Count() - 1, *Owned);
            TradesList.Insert(NewIndex, std::move(Owned));
        }
        ApplyTrade(*Old, -1, false);
    }
    ApplyTrade(*Current, +1, !Old);
    if (Old) {
        // Adding and taking back a huge value loses the small ones to rounding: the symbols the edit
        // touched are added up from the ledger again.
        RecountFunds({Old->SymbolLeft, Old->SymbolRight, Old->CommissionSymbol, Current->SymbolLeft,
                      Current->SymbolRight, Current->CommissionSymbol});
        fListener.HoldingsChanged();
    }
}

void TLedger::ApplyTrade(const TTradeData& Item, int Sign, bool Refresh) {
    SetModified(true);
    ForEachFundChange(Item, [this, Sign](const QString& Sym, TExtended Q) { AdjustFunds(Sym, Q * Sign); });
    if (Refresh) {
        fListener.HoldingsChanged();
    }
}

void TLedger::RecountFunds(const QStringList& Symbols) {
    std::vector<std::pair<QString, TExtended>> Sums;
    for (const QString& Sym : Symbols)
        if (!Sym.isEmpty() &&
            std::none_of(Sums.begin(), Sums.end(), [&Sym](const auto& S) { return S.first == Sym; }))
            Sums.emplace_back(Sym, 0);
    if (Sums.empty())
        return;
    TradesList.ForEach([&Sums](int, const TTradeData* E) {
        ForEachFundChange(*E, [&Sums](const QString& Sym, TExtended Q) {
            for (auto& S : Sums)
                if (S.first == Sym)
                    S.second += Q;
        });
    });
    // The difference goes through the one way holdings change, so totals and new coins follow.
    for (const auto& [Sym, Sum] : Sums) {
        const TCoinStatus* Coin = FundsList.Find(Sym);
        const TExtended Held = Coin ? Coin->Qty : 0;
        if (Sum != Held || !Coin)
            AdjustFunds(Sym, Sum - Held);
        if (TCoinStatus* C = FundsList.Find(Sym)) {
            C->Qty = Sum; // exactly, not Held + (Sum - Held)
            C->Visible = Sum > 0;
        }
    }
}

QStringList TLedger::DriftedFunds() const {
    QHash<QString, TExtended> Sums;
    TradesList.ForEach([&Sums](int, const TTradeData* E) {
        ForEachFundChange(*E, [&Sums](const QString& Sym, TExtended Q) {
            if (!Sym.isEmpty())
                Sums[Sym] += Q;
        });
    });
    // Sums in another order differ in their last bits; a drift is more than that.
    const auto Differ = [](TExtended Held, TExtended Sum) {
        return std::fabs(Held - Sum) > 1e-12L * std::max<TExtended>(1, std::fabs(Sum));
    };
    QStringList Drifted;
    for (auto It = Sums.constBegin(); It != Sums.constEnd(); ++It) {
        const TCoinStatus* Coin = FundsList.Find(It.key());
        if (Differ(Coin ? Coin->Qty : 0, It.value()))
            Drifted << It.key();
    }
    for (const auto& Coin : FundsList)
        if (!Coin->Sym.isEmpty() && !Sums.contains(Coin->Sym) && Differ(Coin->Qty, 0))
            Drifted << Coin->Sym;
    return Drifted;
}

void TLedger::AdjustFunds(const QString& Sym, TExtended Q) {
    if (Sym.isEmpty())
        return;
    TCoinStatus* Coin = FundsList.Find(Sym);
    if (Coin) {
        Coin->Qty += Q;
        Coin->Visible = Coin->Qty > 0;
    } else {
        auto New = std::make_unique<TCoinStatus>(Sym, Q);
        New->Visible = Q > 0;
        Coin = FundsList.Add(std::move(New));
        fListener.CoinAdded(*Coin);
    }
    TotalFIATValue += Q * Coin->PriceFIAT;
    TotalBTCValue += Q * Coin->PriceBTC;
}

void TLedger::ClearTrades() {
    fListener.EntriesCleared();
    TradesList.Clear();
    FundsList.Clear();
}

TLedger::TBusyScope::TBusyScope(TLedger& Ledger) : fLedger(Ledger) {
    if (fLedger.fBusyDepth++ == 0)
        fLedger.fListener.BusyChanged(true);
}

TLedger::TBusyScope::~TBusyScope() {
    if (--fLedger.fBusyDepth == 0) {
        fLedger.fListener.BusyChanged(false);
        fLedger.RunDeferred();
    }
}

void TLedger::WhenIdle(std::function<void()> Action) {
    if (fRefusing)
        return;
    if (IsBusy())
        fDeferred.push_back(std::move(Action));
    else
        Action();
}

void TLedger::RefuseDeferredChanges() {
    fRefusing = true;
    fDeferred.clear();
}

void TLedger::RunDeferred() {
    // An action may close the gate again (a save at the end of an update); the rest then waits for it.
    while (!IsBusy() && !fDeferred.empty()) {
        std::function<void()> Action = std::move(fDeferred.front());
        fDeferred.pop_front();
        try {
            Action();
        } catch (const std::exception& E) {
            fListener.LedgerError(QString::fromUtf8(E.what()));
        }
    }
}
