/*
 * Drives TAutoSave against a TSession in a temporary folder: a ledger change should be written by
 * a periodic tick unless a busy scope holds the ledger, the permission callback says no, or the
 * session lacks the folder lock. A failed save is reported through the text callback and retried
 * on later ticks. RunEventsFor pumps the event loop for a set time so the ticks can fire.
 */
#include "session/AutoSave.h"
#include "session/Session.h"

#include "support/FakeLedgerListener.h"
#include "support/SampleLedgers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Pumps events for Ms milliseconds, spending at most 5 ms per call so the elapsed check runs
// often.
void RunEventsFor(int Ms) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

// A change reaches the file within a few ticks, unless something else holds the ledger or the folder;
// a failed save is said and tried again.
TEST(AutoSave, SavesAChangeUnlessTheLedgerOrTheFolderIsHeld) {
    // Lock: the session takes the folder lock; Busy: a busy scope holds the ledger; MayWrite: what
    // the permission callback returns; Saved: whether the file should exist afterwards.
    struct Case {
        const char* What;
        bool Lock, Busy, MayWrite, Saved;
    };
    const Case Cases[] = {
        {"a change, nothing else under way", true, false, true, true},
        {"the ledger is busy (an import, a report)", true, true, true, false},
        {"other work saves by itself", true, false, false, false},
        {"another writer holds the folder", false, false, true, false},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.What);
        QTemporaryDir Dir;
        TFakeListener Listener;
        TSession Session(Listener);
        Session.UseFolder(Dir.path() + QDir::separator());
        if (K.Lock) {
            ASSERT_TRUE(Session.TakeLock(1000));
        }
        Session.Ledger().AddTrade(MakeEntry('D', 43000, "BTC", "EUR", 1), false);
        QStringList Said;
        TAutoSave Save(
            Session, [&] { return K.MayWrite; }, [&](const QString& Text) { Said << Text; }, 10);
        // Kept in an optional so the scope exists only in the busy case and lasts through the
        // whole run of ticks.
        std::optional<TLedger::TBusyScope> Busy;
        if (K.Busy)
            Busy.emplace(Session.Ledger());
        Save.Start();
        RunEventsFor(100);
        Save.Stop();
        // A save creates the file and clears Modified; a skipped save leaves both as they were.
        EXPECT_EQ(QFileInfo::exists(Session.LedgerPath()), K.Saved);
        EXPECT_EQ(Session.Ledger().Modified(), !K.Saved);
        // A skipped save is not a failure, so nothing is reported.
        EXPECT_TRUE(Said.isEmpty());
    }
}

TEST(AutoSave, AFailedSaveIsSaidAndTriedAgain) {
    QTemporaryDir Dir;
    TFakeListener Listener;
    TSession Session(Listener);
    Session.UseFolder(Dir.path() + QDir::separator());
    ASSERT_TRUE(Session.TakeLock(1000));
    // The ledger's name is taken by a folder: the save cannot replace it.
    ASSERT_TRUE(QDir().mkpath(Session.LedgerPath()));
    Session.Ledger().AddTrade(MakeEntry('D', 43000, "BTC", "EUR", 1), false);
    QStringList Said;
    TAutoSave Save(
        Session, {}, [&](const QString& Text) { Said << Text; }, 10);
    Save.Start();
    RunEventsFor(100);
    ASSERT_GE(Said.size(), 2); // every tick tries again
    EXPECT_TRUE(Said.front().startsWith(QStringLiteral("The ledger could not be saved: ")))
        << Said.front().toStdString();
    // A failed save leaves the ledger modified, which is why each later tick tries again.
    EXPECT_TRUE(Session.Ledger().Modified());
    ASSERT_TRUE(QDir(Session.LedgerPath()).removeRecursively());
    RunEventsFor(100);
    Save.Stop();
    EXPECT_TRUE(QFileInfo(Session.LedgerPath()).isFile());
    EXPECT_FALSE(Session.Ledger().Modified());
}
