#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

// Lives on the user-interface thread; its slot runs the hand-overs waiting in the queue.
class TUiThreadAnchor : public QObject {
    Q_OBJECT
  public:
    std::function<void()> RunPending;
  public Q_SLOTS:
    void RunQueued() { RunPending(); }
};

// The program's background work: the task pool, the one hand-over of calls onto the
// user-interface thread, the count of price tasks in flight and the closing flag.
// Create it on the user-interface thread.
class TBackgroundWork {
  public:
    TBackgroundWork();
    ~TBackgroundWork();
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    // Runs Fn on the user-interface thread and waits for it; directly when already there. Returns
    // false, without running Fn, once closing has begun.
    bool RunOnUiThread(const std::function<void()>& Fn);
    bool IsUiThread() const;

    // Starts Task on the pool. An exception that escapes it becomes the text passed to OnError
    // (on the task's thread), never a crash.
    void Start(std::function<void()> Task);
    std::function<void(const QString&)> OnError;

    // Price tasks in flight. A task whose completion is refused at shutdown counts itself down from
    // its own thread, hence atomic.
    void IncUpdateCount() { ++fUpdateCount; }
    void DecUpdateCount() { --fUpdateCount; }
    bool IsUpdating() const { return fUpdateCount > 0; }
    int UpdateCount() const { return fUpdateCount; }

    bool IsClosing() const { return fClosing->load(); }
    // Refuses further hand-overs and aborts every transfer of the connections that hold CancelFlag()
    // or a linked flag.
    void BeginClosing();
    std::shared_ptr<std::atomic<bool>> CancelFlag() const { return fClosing; }
    // A flag of one piece of work that its own Cancel sets: closing sets it too (at once when closing
    // has begun). Held weakly.
    void LinkCancelFlag(const std::shared_ptr<std::atomic<bool>>& Flag);

    // Sleep of the background tasks; tests replace it to check pauses without waiting.
    std::function<void(int Ms)> SleepMs;
    // Pumps events while price tasks are in flight, at most TimeoutMs; true when none are left.
    bool WaitForUpdates(int TimeoutMs);
    // Pumps events until the pool has no task left, at most TimeoutMs; true when it drained.
    bool WaitForTasks(int TimeoutMs);

    QThreadPool& Pool() { return *fPool; }

  private:
    struct THandOver {
        const std::function<void()>* Fn;
        std::promise<bool> Done; // false: refused; an exception: Fn's
    };
    void RunHandOvers();

    // The hand-overs travel through this queue, guarded by a standard mutex, and Qt's queue only
    // carries the wake-up call: the waiting side and the user-interface thread then synchronise
    // through primitives that race detectors see (Debian's Qt is not instrumented).
    std::mutex fHandOversMutex;
    std::deque<THandOver> fHandOvers;
    std::unique_ptr<TUiThreadAnchor> fAnchor;
    std::unique_ptr<QThreadPool> fPool;
    std::shared_ptr<std::atomic<bool>> fClosing = std::make_shared<std::atomic<bool>>(false);
    std::mutex fLinkedMutex;
    std::vector<std::weak_ptr<std::atomic<bool>>> fLinked;
    std::atomic<int> fUpdateCount{0};
};

// Runs the event loop, sleeping between events, until Done says so; Done is asked every PollMs. For
// callers without a window of their own (command line, benchmarks) that wait for background work.
void RunEventLoopUntil(const std::function<bool()>& Done, int PollMs);
