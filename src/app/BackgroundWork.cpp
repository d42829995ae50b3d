#include "app/BackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <exception>
#include <future>

TBackgroundWork::TBackgroundWork()
    : fAnchor(std::make_unique<QObject>()), fPool(std::make_unique<QThreadPool>()) {
    // Up to nine exchange loads run at once next to the price tasks; they mostly wait on the network.
    fPool->setMaxThreadCount(std::max(QThread::idealThreadCount(), 12));
    SleepMs = [](int Ms) { QThread::msleep(static_cast<unsigned long>(std::max(Ms, 0))); };
}

TBackgroundWork::~TBackgroundWork() {
    BeginClosing();
    // A task may be blocked in a hand-over: keep the queue moving, so it gets its refusal, until the
    // pool has drained.
    while (!fPool->waitForDone(10))
        QCoreApplication::processEvents();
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
    // A queued call and a promise rather than a blocking queued call: the waiting side synchronises
    // through a standard primitive that race detectors understand, and a call the queue discards
    // without running (its target gone) breaks the promise instead of leaving this thread waiting.
    std::promise<bool> Promise;
    std::future<bool> Result = Promise.get_future();
    QMetaObject::invokeMethod(
        fAnchor.get(),
        [this, &Fn, Promise = std::move(Promise)]() mutable {
            // Closing may have begun while the call waited in the queue.
            if (IsClosing()) {
                Promise.set_value(false);
                return;
            }
            try {
                Fn();
                Promise.set_value(true);
            } catch (...) {
                Promise.set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    try {
        return Result.get();
    } catch (const std::future_error& E) {
        if (E.code() == std::future_errc::broken_promise)
            return false;
        throw;
    }
}

void TBackgroundWork::Start(std::function<void()> Task) {
    fPool->start([this, Task = std::move(Task)] {
        try {
            Task();
        } catch (const std::exception& E) {
            if (OnError)
                OnError(QString::fromUtf8(E.what()));
        } catch (...) {
            if (OnError)
                OnError(QStringLiteral("Unknown error"));
        }
    });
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
