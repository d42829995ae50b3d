#pragma once

#include "core/Ledger.h"

#include <QString>
#include <deque>
#include <vector>

// The last changes typed into the ledger, to be taken back one by one (Ctrl+Z): entries deleted come
// back as they were, an edited entry gets the values it had. Kept for the run, also after a save.
// User-interface thread.
class TLedgerUndo {
  public:
    explicit TLedgerUndo(TLedger& Ledger, size_t Steps = 50) : fLedger(Ledger), fSteps(Steps) {}
    // Before entries are deleted.
    void Deleting(const std::vector<const TTradeData*>& Entries);
    // After Entry was edited: what it was before.
    void Edited(const TTradeData* Entry, const TTradeData& Before);
    bool CanUndo() const { return !fDone.empty(); }
    // Takes the last step back; what it did, in words ("3 deleted entries are back"), or empty when
    // there was nothing to take back or the entry edited is gone.
    QString Undo();
    void Clear() { fDone.clear(); }

  private:
    struct TStep {
        bool Deleted = false;
        std::vector<const TTradeData*> Where; // the entries, as the ledger holds them (deleted: held)
        std::vector<TTradeData> Values;       // deleted ones, or the one edited as it was
    };
    void Push(TStep Step);
    TLedger& fLedger;
    size_t fSteps;
    std::deque<TStep> fDone;
};
