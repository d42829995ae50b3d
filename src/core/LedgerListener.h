#pragma once

#include <QString>

class TCoinStatus;

enum class TGridKind { Deposits = 1, Withdrawals = 2, Trades = 3, All = 4 };

// What the ledger announces to whoever shows it: the window listens, the command line and tests listen
// to what they need. The ledger and the work on it say what happened; what is shown, asked or opened
// because of it is the listener's affair. Every call comes on the user-interface thread.
class TLedgerListener {
  public:
    virtual ~TLedgerListener() = default;

    // Long work on the user-interface thread (a load, a save) reached a point where other events may
    // be handled.
    virtual void LedgerWorkStep() {}
    // The holdings, and so the totals, changed.
    virtual void HoldingsChanged() {}
    // Entries of this kind (All: of every kind) arrived, changed or were loaded.
    virtual void EntriesChanged(TGridKind Kind) {}
    // Every entry is about to go.
    virtual void EntriesCleared() {}
    // A coin is held for the first time in this run and has no price yet.
    virtual void CoinAdded(TCoinStatus& Coin) {}
    // The ledger-busy gate opened or closed: actions that change the ledger follow it.
    virtual void BusyChanged(bool Busy) {}
    // A change that waited for the gate failed, or the ledger file could not be read.
    virtual void LedgerError(const QString& Text) {}
    // The ledger file was written by a newer version of the program: the ledger was left empty, and
    // the program must end before anything overwrites that file.
    virtual void NewerLedgerFormat() {}
};
