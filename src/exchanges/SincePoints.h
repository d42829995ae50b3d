#pragma once

#include "core/LedgerSideFile.h"

#include <QString>
#include <cstdint>
#include <map>

// Where each exchange's movements were loaded up to, kind by kind ("deposits", "withdrawals",
// "ledger", ...), in Unix milliseconds: kept beside the ledger ("movements.json"), for that ledger
// only. Movements are asked for by time, and a kind that is rare (a withdrawal a year) would otherwise
// be asked for from the beginning at every update. User-interface thread.
class TSincePoints {
  public:
    explicit TSincePoints(QString FileName) : fFile(std::move(FileName)) {}
    // Reads the file for the ledger; empty, or why it could not be read (every point is then 0).
    QString Load(const QString& LedgerId);
    // 0 when the kind was never loaded.
    std::int64_t Get(const QString& Exchange, const QString& Kind) const;
    // Sets the points of one load and writes the file; empty, or why it could not be written (the
    // points still hold for this run).
    QString Set(const QString& Exchange, const std::map<QString, std::int64_t>& Points);
    // Forgets the exchange's points (its entries are gone from the ledger).
    QString Forget(const QString& Exchange);

  private:
    QString Save();
    TLedgerSideFile fFile;
    QString fLedgerId;
    std::map<QString, std::map<QString, std::int64_t>> fPoints;
};

inline const QString SincePointFileName = QStringLiteral("movements.json");
