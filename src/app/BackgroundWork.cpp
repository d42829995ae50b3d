#include "app/BackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <exception>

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
    bool Ran = false;
    std::exception_ptr Error;
    QMetaObject::invokeMethod(
        fAnchor.get(),
        [&] {
            // Closing may have begun while the call waited in the queue.
            if (IsClosing())
                return;
            try {
                Fn();
                Ran = true;
            } catch (...) {
                Error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (Error)
        std::rethrow_exception(Error);
    return Ran;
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
