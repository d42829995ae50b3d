#pragma once

#include <QJsonObject>
#include <QString>

// A JSON file of choices kept beside the ledger, for one ledger (its database ID): written whole
// through a temporary file. A file that cannot be read, or that belongs to another ledger, counts as
// empty and is set aside (renamed "<name>.damaged-<time>") before the next write, never overwritten.
class TLedgerSideFile {
  public:
    explicit TLedgerSideFile(QString FileName) : fFileName(std::move(FileName)) {}
    // The file's members; empty when there is no file. False when it exists but could not be read
    // (Error says why).
    bool Load(const QString& LedgerId, QJsonObject& Root, QString& Error);
    // Writes Root with the ledger's ID. Empty on success, else the error.
    QString Save(const QString& LedgerId, QJsonObject Root);
    const QString& FileName() const { return fFileName; }

  private:
    QString fFileName;
    bool fUnreadable = false;
};
