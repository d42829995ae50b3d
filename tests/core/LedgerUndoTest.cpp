// Taking the ledger's last changes back, step by step.
#include "core/LedgerUndo.h"

#include "support/FakeLedgerListener.h"
#include "support/SampleLedgers.h"

#include <gtest/gtest.h>

namespace {

// An entry edited and then deleted: the deletion is taken back first, then the edit, on the entry as
// it came back.
TEST(LedgerUndoTest, AnEditIsTakenBackOnTheEntryItsDeletionBroughtBack) {
    TFakeListener Host;
    TLedger Ledger(Host);
    Ledger.AddTrade(MakeEntry('D', 44000, "BTC", "EUR", 1), false);
    TLedgerUndo Undo(Ledger, 2);
    EXPECT_EQ(Undo.Undo(), QString());
    TTradeData* E = Ledger.TradesList[0];
    const TTradeData Before = *E;
    E->Qty = 2;
    Ledger.UpdateTrade(&Before, E);
    Undo.Edited(E, Before);
    Undo.Deleting({E});
    Ledger.ApplyTrade(*E, -1, false);
    Ledger.TradesList.Take(0);
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 0);

    EXPECT_EQ(Undo.Undo(), QStringLiteral("The deleted entry is back"));
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 2);
    EXPECT_EQ(Undo.Undo(), QStringLiteral("The edit is taken back"));
    EXPECT_EQ(Ledger.TradesList[0]->Qty, 1);
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 1);
    EXPECT_FALSE(Undo.CanUndo());

    // Only the last Steps are kept.
    for (int I = 0; I < 3; ++I)
        Undo.Edited(Ledger.TradesList[0], *Ledger.TradesList[0]);
    int Steps = 0;
    while (!Undo.Undo().isEmpty())
        ++Steps;
    EXPECT_EQ(Steps, 2);
}

} // namespace
