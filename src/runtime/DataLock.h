#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// One writer at a time in a data folder: the window holds this lock for its whole run, command-line
// commands that change the ledger or the settings for theirs.
class TDataLock {
  public:
    explicit TDataLock(const QString& DataPath);
    // Waits up to TimeoutMs; on failure Error() tells who holds it.
    bool Acquire(int TimeoutMs);
    QString Error() const { return fError; }
    // The process that holds the data folder's lock now, or 0 when none does.
    static qint64 Holder(const QString& DataPath);

  private:
    std::unique_ptr<QLockFile> fLock;
    QString fError;
};
