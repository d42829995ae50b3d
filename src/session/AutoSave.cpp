#include "session/AutoSave.h"

#include "session/Session.h"

TAutoSave::TAutoSave(TSession& Session, std::function<bool()> MayWrite,
                     std::function<void(const QString&)> Failed, int IntervalMs)
    : fSession(Session), fMayWrite(std::move(MayWrite)), fFailed(std::move(Failed)) {
    fTimer.setInterval(IntervalMs);
    connect(&fTimer, &QTimer::timeout, this, [this] { Tick(); });
}

void TAutoSave::Tick() {
    TLedger& Ledger = fSession.Ledger();
    if (!Ledger.Modified() || Ledger.IsBusy() || !fSession.OwnsFiles() || (fMayWrite && !fMayWrite()))
        return;
    try {
        fSession.SaveLedger();
    } catch (const std::exception& Error) {
        if (fFailed)
            fFailed(QStringLiteral("The ledger could not be saved: %1").arg(QString::fromUtf8(Error.what())));
    }
}
