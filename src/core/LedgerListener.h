#pragma once

#include <QString>

class TCoinStatus;

enum class TGridKind { Deposits = 1, Withdrawals = 2, Trades = 3, All = 4 };

// What the domain needs of the main window. The window implements it; tests fake it. Every call is
// made on the user-interface thread.
class TAppHost {
  public:
    virtual ~TAppHost() = default;

    virtual void ProcessMessages() {}
    virtual void UpdateTotalLabels() {}
    virtual void RebuildCoinList() {}
    virtual void FillGrids(TGridKind Kind) {}
    virtual void DisableTradesPageButtons() {}
    // Stores the coin's current prices; may do so later, from a background task's completion.
    virtual void PriceNewCoin(TCoinStatus& Coin) {}
    // The ledger-busy gate opened or closed: actions that change the ledger follow it.
    virtual void LedgerBusyChanged(bool Busy) {}
    // A modal error question with Yes (the default) and No.
    virtual bool AskErrorYesNo(const QString& Text) { return false; }
    virtual void ShellOpen(const QString& Target) {}
    virtual void ShowError(const QString& Text) {}
};
