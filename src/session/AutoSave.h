#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TSession;

// Saves the ledger soon after a change, so that what was typed or imported is on disk without waiting
// for the window to close. A change waits while the ledger is busy or other work runs (such work
// saves at its end itself), and while the folder belongs to another writer. A failure is said through
// Failed and tried again at the next tick. User-interface thread.
class TAutoSave : public QObject {
  public:
    // MayWrite: whether nothing else is under way that saves by itself (a long piece of work, a close).
    TAutoSave(TSession& Session, std::function<bool()> MayWrite, std::function<void(const QString&)> Failed,
              int IntervalMs = 3000);
    void Start() { fTimer.start(); }
    void Stop() { fTimer.stop(); }

  private:
    void Tick();

    TSession& fSession;
    std::function<bool()> fMayWrite;
    std::function<void(const QString&)> fFailed;
    QTimer fTimer;
};
