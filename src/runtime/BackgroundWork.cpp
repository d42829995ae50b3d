#include "runtime/BackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <exception>
#include <future>

TBackgroundWork::TBackgroundWork()
    : fAnchor(std::make_unique<TUiThreadAnchor>()), fPool(std::make_unique<QThreadPool>()) {
    fAnchor->RunPending = [this] { RunHandOvers(); };
    // Up to nine exchange loads run at once next to the price tasks; they mostly wait on the network.
    fPool->setMaxThreadCount(std::max(QThread::idealThreadCount(), 12));
    SleepMs = [](int Ms) { QThread::msleep(static_cast<unsigned long>(std::max(Ms, 0))); };
}

TBackgroundWork::~TBackgroundWork() {
    BeginClosing();
    // A task may be blocked in a hand-over: keep the queue moving, so it gets its refusal, until the
    // pool has drained.
    while (!fPool->waitForDone(10)) {
        QCoreApplication::processEvents();
        RunHandOvers(); // also those whose wake-up call is not coming
    }
    RunHandOvers();
}

void TBackgroundWork::BeginClosing() {
    fClosing->store(true);
    std::lock_guard Lock(fLinkedMutex);
    for (const auto& Weak : fLinked)
        if (const auto Flag = Weak.lock())
            Flag->store(true);
    fLinked.clear();
}

void TBackgroundWork::LinkCancelFlag(const std::shared_ptr<std::atomic<bool>>& Flag) {
    std::lock_guard Lock(fLinkedMutex);
    if (IsClosing()) {
        Flag->store(true);
        return;
    }
    std::erase_if(fLinked, [](const auto& Weak) { return Weak.expired(); });
    fLinked.push_back(Flag);
}

bool TBackgroundWork::IsUiThread() const {
    return QThread::currentThread() == fAnchor->thread();
}

bool TBackgroundWork::RunOnUiThread(const std::function<void()>& Fn) {
    if (IsClosing())
        return false;
    if (IsUiThread()) {
        Fn();
        return true;
    }
    std::future<bool> Result;
    {
        std::lock_guard<std::mutex> Lock(fHandOversMutex);
        fHandOvers.push_back({&Fn, {}});
        Result = fHandOvers.back().Done.get_future();
    }
    QMetaObject::invokeMethod(fAnchor.get(), "RunQueued", Qt::QueuedConnection);
    return Result.get(); // rethrows what Fn threw
}

void TBackgroundWork::RunHandOvers() {
    for (;;) {
        THandOver Next;
        {
            std::lock_guard<std::mutex> Lock(fHandOversMutex);
            if (fHandOvers.empty())
                return;
            Next = std::move(fHandOvers.front());
            fHandOvers.pop_front();
        }
        // Closing may have begun while the call waited in the queue.
        if (IsClosing()) {
            Next.Done.set_value(false);
            continue;
        }
        try {
            (*Next.Fn)();
            Next.Done.set_value(true);
        } catch (...) {
            Next.Done.set_exception(std::current_exception());
        }
    }
}

namespace {

// One task for the pool. The task is handed over under a standard mutex that its thread takes before
// reading it: Qt's pool queue is not instrumented, so this is what shows race detectors the order.
class TTaskRunnable : public QRunnable {
  public:
    explicit TTaskRunnable(std::function<void()> Task) {
        std::lock_guard<std::mutex> Lock(fMutex);
        fTask = std::move(Task);
    }
    void run() override {
        std::function<void()> Task;
        {
            std::lock_guard<std::mutex> Lock(fMutex);
            Task = std::move(fTask);
        }
        Task();
    }

  private:
    std::mutex fMutex;
    std::function<void()> fTask;
};

} // namespace

void TBackgroundWork::Start(std::function<void()> Task) {
    // The pool owns and deletes the runnable once it has run.
    fPool->start(new TTaskRunnable([this, Task = std::move(Task)] {
        try {
            Task();
        } catch (const std::exception& E) {
            if (OnError)
                OnError(QString::fromUtf8(E.what()));
        } catch (...) {
            if (OnError)
                OnError(QStringLiteral("Unknown error"));
        }
    }));
}

bool TBackgroundWork::WaitForUpdates(int TimeoutMs) {
    QElapsedTimer Timer;
    Timer.start();
    while (IsUpdating() && Timer.elapsed() < TimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return !IsUpdating();
}

bool TBackgroundWork::WaitForTasks(int TimeoutMs) {
    QElapsedTimer Timer;
    Timer.start();
    while (!fPool->waitForDone(5)) {
        if (Timer.elapsed() >= TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void RunEventLoopUntil(const std::function<bool()>& Done, int PollMs) {
    if (Done())
        return;
    QEventLoop Loop;
    QTimer Poll;
    Poll.setInterval(PollMs);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        if (Done())
            Loop.quit();
    });
    Poll.start();
    Loop.exec();
}
