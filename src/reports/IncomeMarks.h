#pragma once

#include "core/IncomeKind.h"
#include "core/TradeList.h"
#include "core/LedgerSideFile.h"

#include <QString>
#include <cstdint>
#include <unordered_map>

// Deposits marked as income, by entry ID.
using TIncomeMarks = std::unordered_map<std::int32_t, TIncomeKind>;

// "staking", "interest", "mining", "airdrop", "referral", "other"; empty for None.
QString IncomeKindName(TIncomeKind Kind);
// The kind a name gives; None for anything else.
TIncomeKind IncomeKindFromName(const QString& Name);

// The income marks of the data folder ("income.json"), beside the ledger: written whole at every
// change; a file that cannot be read counts as no marks and is set aside, never overwritten.
class TIncomeBook {
  public:
    explicit TIncomeBook(QString FileName) : fFile(std::move(FileName)) {}
    // Empty, or why the file could not be read (its marks then count as none).
    QString Load(const QString& LedgerId);
    const TIncomeMarks& Marks() const { return fMarks; }
    TIncomeKind KindOf(std::int32_t Id) const;
    // Marks the entry (None: a plain deposit) and writes the marks of the entries that still exist.
    // Empty, or why it could not be saved (the mark still holds for this run).
    QString Mark(const TTradeList& List, std::int32_t Id, TIncomeKind Kind);
    // The same for many entries at once, written once.
    QString Mark(const TTradeList& List, const TIncomeList& Marks);

  private:
    TLedgerSideFile fFile;
    TIncomeMarks fMarks;
    QString fLedgerId;
};

inline const QString IncomeFileName = QStringLiteral("income.json");
