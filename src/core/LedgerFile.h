#pragma once

#include "core/Ledger.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>

inline constexpr std::int32_t LedgerFormatVersion = 1000000;
inline const QString LedgerFileName = QStringLiteral("trades.tvn");
inline const QString DownloadPageUrl = QStringLiteral("https://www.tallyvane.net/download");
// What the user is asked when the ledger file is of a newer format: whether to open DownloadPageUrl.
QString NewerLedgerFormatQuestion();

// Unreadable: the file is there but could not be read (permissions, an I/O error, a folder of that
// name); it must be left as it is.
enum class TLoadStatus { Loaded, NoFile, NewerFormat, Unreadable };

// The whole file in memory: header, database id, holdings, entries in ledger order.
QByteArray SerializeLedger(const TLedger& Ledger, std::int32_t WriterVersion);
// The same bytes handed out in pieces of about PieceBytes, in order, until Piece returns false.
void SerializeLedgerInPieces(const TLedger& Ledger, std::int32_t WriterVersion, qsizetype PieceBytes,
                             const std::function<bool(QByteArrayView)>& Piece);
// Replaces the ledger and the holdings with the file's content. Never reads past the end: a cut or
// damaged file yields the records up to the damage. Pump is called now and then on long files.
TLoadStatus ParseLedger(QByteArrayView Data, TLedger& Ledger, const std::function<void()>& Pump = {});

// Saving and loading "trades.tvn" on behalf of the window, under the ledger-busy gate.
class TLedgerStore {
  public:
    explicit TLedgerStore(TLedger& Ledger) : fLedger(Ledger) {}

    // Writes the file when the ledger is modified; throws std::runtime_error when it cannot, leaving the
    // previous file intact and the ledger modified.
    void SaveTradesToFile(const QString& FileName);
    // A newer format shows the question, opens the download page on Yes and loads nothing. A file
    // that cannot be read shows LoadError() and loads nothing.
    TLoadStatus LoadTradesFromFile(const QString& FileName);
    // "Cannot read trades.tvn: <reason>" after an Unreadable load.
    const QString& LoadError() const { return fLoadError; }

    // Test seams: the size of the chunks in which the file is written, and a call between them.
    qint64 WriteChunkSize = 8 << 20;
    std::function<void()> BetweenWriteChunks;

  private:
    TLedger& fLedger;
    QString fLoadError;
};
