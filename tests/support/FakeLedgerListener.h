#pragma once

#include "core/LedgerListener.h"

#include <QCoreApplication>
#include <QStringList>
#include <vector>

// Records what the ledger announced.
class TFakeListener : public TLedgerListener {
  public:
    void LedgerWorkStep() override {
        ++Pumps;
        QCoreApplication::processEvents();
    }
    void HoldingsChanged() override { ++HoldingsChanges; }
    void EntriesChanged(TGridKind Kind) override { Filled.push_back(Kind); }
    void BusyChanged(bool Busy) override { BusyChanges.push_back(Busy); }
    void LedgerError(const QString& Text) override { Errors << Text; }
    void NewerLedgerFormat() override { ++NewerFormats; }

    int Pumps = 0;
    int HoldingsChanges = 0;
    std::vector<TGridKind> Filled;
    std::vector<bool> BusyChanges;
    QStringList Errors;
    int NewerFormats = 0;
};
