#include "runtime/DataLock.h"

#include "util/FileIO.h"

#include <QDir>

TDataLock::TDataLock(const QString& DataPath)
    : fLock(std::make_unique<QLockFile>(QDir(DataPath).filePath(QStringLiteral("tallyvane.lock")))) {
    MakePrivateFolder(DataPath);
    // Held for a whole run: only a dead owner makes it stale, never its age.
    fLock->setStaleLockTime(0);
}

bool TDataLock::Acquire(int TimeoutMs) {
    if (fLock->tryLock(TimeoutMs))
        return true;
    if (fLock->error() != QLockFile::LockFailedError) {
        fError = QStringLiteral("Cannot lock the data folder (%1)").arg(fLock->fileName());
        return false;
    }
    qint64 Pid = 0;
    QString Host, App;
    fLock->getLockInfo(&Pid, &Host, &App);
    fError = QStringLiteral("Tallyvane is running (pid %1); close it first").arg(Pid);
    return false;
}

qint64 TDataLock::Holder(const QString& DataPath) {
    QLockFile Probe(QDir(DataPath).filePath(QStringLiteral("tallyvane.lock")));
    Probe.setStaleLockTime(0);
    if (Probe.tryLock(0)) {
        Probe.unlock();
        return 0;
    }
    qint64 Pid = 0;
    QString Host, App;
    Probe.getLockInfo(&Pid, &Host, &App);
    return Pid;
}
