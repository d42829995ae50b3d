#pragma once

#include "core/TradeList.h"
#include "core/LedgerSideFile.h"

#include <QString>
#include <cstdint>
#include <vector>

// What the user decided by hand, by entry ID: withdrawals paired with deposits, and entries that are
// not a transfer whatever the automatic rule says.
struct TTransferChoices {
    struct TPair {
        std::int32_t Withdrawal = 0;
        std::int32_t Deposit = 0;
        bool operator==(const TPair&) const = default;
    };
    std::vector<TPair> Pairs;
    std::vector<std::int32_t> NotTransfers;
    bool operator==(const TTransferChoices&) const = default;

    // Drops every choice that names Id (the entry is gone, or decided anew).
    void Forget(std::int32_t Id);
    void Pair(std::int32_t Withdrawal, std::int32_t Deposit);
    void MarkNotTransfer(std::int32_t Id);
    bool IsNotTransfer(std::int32_t Id) const;
};

// A withdrawal and the deposit of the same coins on another of the user's exchanges.
struct TTransfer {
    int Withdrawal = -1; // ledger indexes
    int Deposit = -1;
    bool Manual = false;
};

// The transfers of a ledger as it stands: the pairs in withdrawal order and, per ledger index, the
// other side of its pair.
class TTransfers {
  public:
    std::vector<TTransfer> Pairs;

    // The other side's ledger index, or -1.
    int PartnerOf(int Index) const {
        return Index >= 0 && Index < static_cast<int>(fPartner.size()) ? fPartner[Index] : -1;
    }
    bool IsManual(int Index) const;
    // Withdrawals of the ledger without a deposit, in date order.
    std::vector<int> UnpairedWithdrawals;

  private:
    friend TTransfers FindTransfers(const TTradeList&, const TTransferChoices&);
    std::vector<int> fPartner;
    std::vector<bool> fManual;
};

// How far the automatic rule looks: a deposit up to a week after the withdrawal, holding between 98 %
// (the rest went to the network fee) and all of the withdrawn coins.
constexpr double kTransferDays = 7;
constexpr double kTransferMinShare = 0.98;

// The user's own pairs first (while both entries exist and are a withdrawal and a deposit), then the
// automatic rule: withdrawals in date order, each taking the first later deposit of the same symbol on
// another exchange within the week and share above that is still free. Entries marked as no transfer
// take part in neither.
TTransfers FindTransfers(const TTradeList& List, const TTransferChoices& Choices);

// The entries the user may pair the entry at Index with by hand: deposits of the withdrawn coin (at
// most the withdrawn quantity) or withdrawals the deposit could have come from, nearest in time first.
std::vector<int> TransferCandidates(const TTradeList& List, int Index);

// The choices kept in the data folder ("transfers.json"), written whole through a temporary file.
// A file that cannot be read counts as no choices and is set aside (renamed) before the next write,
// never overwritten; choices of another ledger (another database ID) are not applied.
class TTransferFile {
  public:
    explicit TTransferFile(QString FileName) : fFile(std::move(FileName)) {}
    // False when the file exists but could not be read; Error says why.
    bool Load(const QString& LedgerId, TTransferChoices& Choices, QString& Error);
    // Drops choices whose entries are gone and writes the rest. Empty on success, else the error.
    QString Save(const QString& LedgerId, const TTransferChoices& Choices, const TTradeList& List);
    const QString& FileName() const { return fFile.FileName(); }

  private:
    TLedgerSideFile fFile;
};

inline const QString TransferFileName = QStringLiteral("transfers.json");

// The window's transfer choices for its ledger: read once after the ledger, written at every change.
class TTransferBook {
  public:
    explicit TTransferBook(QString FileName) : fFile(std::move(FileName)) {}
    // Empty, or why the file could not be read (its choices then count as none).
    QString Load(const QString& LedgerId);
    const TTransferChoices& Choices() const { return fChoices; }
    // Each returns empty, or why the choice could not be saved (it still holds for this run).
    QString Pair(const TTradeList& List, std::int32_t Withdrawal, std::int32_t Deposit);
    QString MarkNotTransfer(const TTradeList& List, std::int32_t Id);

  private:
    TTransferFile fFile;
    TTransferChoices fChoices;
    QString fLedgerId;
};
