#include "core/Ledger.h"

#include <exception>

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
    ApplyTrade(*Current, +1, true);
}

void TLedger::ApplyTrade(const TTradeData& Item, int Sign, bool Refresh) {
    SetModified(true);
    if (Item.IsBuyer) {
        AdjustFunds(Item.SymbolLeft, Item.Qty * Sign);
        if (!Item.IsDeposit)
            AdjustFunds(Item.SymbolRight, -(Item.Qty * Item.Price) * Sign);
    } else {
        if (!Item.IsWithdrawal)
            AdjustFunds(Item.SymbolRight, (Item.Qty * Item.Price) * Sign);
        AdjustFunds(Item.SymbolLeft, -Item.Qty * Sign);
    }
    if (!Item.IsDeposit && !Item.IsWithdrawal)
        AdjustFunds(Item.CommissionSymbol, -Item.CommissionQty * Sign);
    if (Refresh) {
        fHost.UpdateTotalLabels();
        fHost.RebuildCoinList();
    }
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
        fHost.PriceNewCoin(*Coin);
    }
    TotalFIATValue += Q * Coin->PriceFIAT;
    TotalBTCValue += Q * Coin->PriceBTC;
}

void TLedger::ClearTrades() {
    fHost.DisableTradesPageButtons();
    TradesList.Clear();
    FundsList.Clear();
}

TLedger::TBusyScope::TBusyScope(TLedger& Ledger) : fLedger(Ledger) {
    if (fLedger.fBusyDepth++ == 0)
        fLedger.fHost.LedgerBusyChanged(true);
}

TLedger::TBusyScope::~TBusyScope() {
    if (--fLedger.fBusyDepth == 0) {
        fLedger.fHost.LedgerBusyChanged(false);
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
            fHost.ShowError(QString::fromUtf8(E.what()));
        }
    }
}
