/*
 * Checks TBackgroundWork: Start runs a task off the user-interface thread, RunOnUiThread hands a
 * call to that thread and blocks the task until the call has run, BeginClosing makes hand-overs
 * refuse, and WaitForUpdates waits a bounded time for an update count. The tests pump events with
 * processEvents so that handed-over calls get served.
 */
#include "runtime/BackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(BackgroundWork, HandOverRunsOnUiThreadAndWaits) {
    TBackgroundWork Work;
    EXPECT_TRUE(Work.IsUiThread());
    std::atomic<bool> Done{false};
    std::atomic<bool> RanOnUi{false};
    std::atomic<bool> Result{false};
    // A plain int is safe to read on the task thread here only because RunOnUiThread returns after
    // the call has written it.
    int Value = 0;
    Work.Start([&] {
        Result = Work.RunOnUiThread([&] {
            RanOnUi = Work.IsUiThread();
            Value = 42;
        });
        // The hand-over returned only after the call ran.
        EXPECT_EQ(Value, 42);
        Done = true;
    });
    QElapsedTimer T;
    T.start();
    // Pump events so the hand-over is served; the 5000 ms bound stops a lost call from hanging the
    // test, and the checks below then report it.
    while (!Done && T.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Done);
    EXPECT_TRUE(RanOnUi);
    EXPECT_TRUE(Result);
    // What the call throws reaches the task that waits for it.
    std::atomic<bool> Caught{false};
    Done = false;
    Work.Start([&] {
        try {
            Work.RunOnUiThread([] { throw std::runtime_error("ledger busy"); });
        } catch (const std::runtime_error& E) {
            Caught = std::string(E.what()) == "ledger busy";
        }
        Done = true;
    });
    T.restart();
    while (!Done && T.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Caught);
    // On the user-interface thread the call runs directly.
    bool Direct = false;
    // On the user-interface thread itself the call runs inline and returns true without any event
    // pumping.
    EXPECT_TRUE(Work.RunOnUiThread([&] { Direct = true; }));
    EXPECT_TRUE(Direct);
}

TEST(BackgroundWork, RefusesOnceClosingAlsoForCallsAlreadyQueued) {
    TBackgroundWork Work;
    std::atomic<bool> Queued{false};
    std::atomic<int> Result{-1};
    bool Ran = false;
    Work.Start([&] {
        Queued = true;
        Result = Work.RunOnUiThread([&] { Ran = true; }) ? 1 : 0;
    });
    // Nothing pumps events here, so the queued call cannot run before BeginClosing.
    while (!Queued)
        QThread::msleep(1);
    QThread::msleep(20); // the call now waits in the queue
    Work.BeginClosing();
    QElapsedTimer T;
    T.start();
    while (Result < 0 && T.elapsed() < 5000)
        QCoreApplication::processEvents();
    // 0 means RunOnUiThread returned false: the call queued before closing was dropped, never run,
    // and its waiting task was released.
    EXPECT_EQ(Result, 0);
    EXPECT_FALSE(Ran);
    EXPECT_FALSE(Work.RunOnUiThread([&] { Ran = true; }));
    EXPECT_FALSE(Ran);
}

TEST(BackgroundWork, TaskExceptionBecomesErrorText) {
    std::atomic<bool> Got{false};
    QString Text;
    {
        TBackgroundWork Work;
        Work.OnError = [&](const QString& E) {
            Text = E;
            Got = true;
        };
        Work.Start([] { throw std::runtime_error("answer was not JSON"); });
        // Wait for the failed task to finish and OnError to be called before Work is destroyed at
        // the block's end.
        Work.Pool().waitForDone(5000);
    }
    EXPECT_TRUE(Got);
    EXPECT_EQ(Text, QStringLiteral("answer was not JSON"));
}

TEST(BackgroundWork, ShutdownWaitIsBoundedAndSeesCompletions) {
    TBackgroundWork Work;
    // Two updates are counted but only one task decrements, so the count can never reach zero.
    Work.IncUpdateCount();
    Work.IncUpdateCount();
    Work.Start([&] {
        QThread::msleep(30);
        Work.RunOnUiThread([&] { Work.DecUpdateCount(); });
    });
    QElapsedTimer T;
    T.start();
    // Nothing else pumps events, yet the decrement handed over after 30 ms is seen and the count
    // ends at 1, so the wait serves hand-overs while it runs and gives up after about 300 ms.
    EXPECT_FALSE(Work.WaitForUpdates(300)); // one task never reports back
    EXPECT_GE(T.elapsed(), 300);
    EXPECT_LT(T.elapsed(), 2000);
    EXPECT_EQ(Work.UpdateCount(), 1);
}
