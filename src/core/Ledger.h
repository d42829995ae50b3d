#pragma once

#include "core/CoinStatus.h"
#include "core/LedgerListener.h"
#include "core/TradeList.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

// The one ledger of the process with the holdings that follow it. Lives on the user-interface thread.
class TLedger {
  public:
    explicit TLedger(TLedgerListener& Listener) : fListener(Listener) {}
    TLedger(const TLedger&) = delete;
    TLedger& operator=(const TLedger&) = delete;

    TTradeList TradesList;
    TFundsList FundsList;
    TExtended TotalFIATValue = 0;
    TExtended TotalBTCValue = 0;
    QString DatabaseId;

    bool Modified() const { return fModified; }
    void SetModified(bool Value) { fModified = Value; }

    // Takes ownership, inserts at the entry's date position, applies it to the holdings.
    int AddTrade(std::unique_ptr<TTradeData> Item, bool Refresh);
    int FindInsertIndex(int From, int To, const TTradeData& Item) const;
    int FindTradeByDate(int From, int To, TDateTime Date) const;
    // Current was edited in place; Old is a copy of its fields before the edit, or null.
    void UpdateTrade(const TTradeData* Old, PTradeData Current);
    void ApplyTrade(const TTradeData& Item, int Sign, bool Refresh);
    void AdjustFunds(const QString& Sym, TExtended Q);
    // Sets the holdings of these symbols to what the ledger adds up to, in ledger order.
    void RecountFunds(const QStringList& Symbols);
    // The symbols whose holdings are not what the ledger adds up to (a snapshot that drifted).
    QStringList DriftedFunds() const;
    void ClearTrades();

    // The ledger-busy gate. While saving, loading, a report pass or an import runs (and lets the
    // event loop run), nothing else may change the ledger: such changes wait in WhenIdle.
    class TBusyScope {
      public:
        explicit TBusyScope(TLedger& Ledger);
        ~TBusyScope();
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

      private:
        TLedger& fLedger;
    };
    bool IsBusy() const { return fBusyDepth > 0; }
    // Runs Action now when the gate is open, else as soon as it opens, in the order of arrival.
    void WhenIdle(std::function<void()> Action);
    // The window is closing: changes still waiting are dropped and later ones refused, so nothing
    // changes the ledger after its final save.
    void RefuseDeferredChanges();

    TLedgerListener& Listener() const { return fListener; }

  private:
    void RunDeferred();

    TLedgerListener& fListener;
    bool fModified = false;
    int fBusyDepth = 0;
    bool fRefusing = false;
    std::deque<std::function<void()>> fDeferred;
};

// What an entry adds to (or, negative, takes from) the holdings of each symbol it names: the one rule
// of the holdings.
template <class F> void ForEachFundChange(const TTradeData& Item, F&& Change) {
    if (Item.IsBuyer) {
        Change(Item.SymbolLeft, Item.Qty);
        if (!Item.IsDeposit)
            Change(Item.SymbolRight, -(Item.Qty * Item.Price));
    } else {
        if (!Item.IsWithdrawal)
            Change(Item.SymbolRight, Item.Qty * Item.Price);
        Change(Item.SymbolLeft, -Item.Qty);
    }
    // A withdrawal's network fee leaves the account on top of what was sent, as the gains report takes
    // it; a deposit arrives net of its fee.
    if (!Item.IsDeposit)
        Change(Item.CommissionSymbol, -Item.CommissionQty);
}
