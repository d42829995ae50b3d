#pragma once

#include "core/ExchangeHoldings.h"
#include "core/LedgerSideFile.h"
#include "util/DateConversion.h"
#include "util/Extended.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

// What one exchange said the account holds, in the ledger's symbols, and when it said it. Problem:
// why it could not be asked; its coins are then unknown, not zero.
struct TExchangeBalances {
    QString Exchange;
    std::int64_t AtMs = 0;
    std::map<QString, TExtended> Coins;
    QString Problem;
};

// Below this a balance is dust: no exchange lists less, and the check counts it as nothing.
inline constexpr TExtended BalanceDust = 0.00000001L;

// The exchanges' last balances, kept beside the ledger ("balances.json") for that ledger only. They
// are no entries: the ledger never changes for them. User-interface thread.
class TBalanceBook {
  public:
    explicit TBalanceBook(QString FileName) : fFile(std::move(FileName)) {}
    // Reads the file for the ledger; empty, or why it could not be read (no balances are then known).
    QString Load(const QString& LedgerId);
    // Keeps one exchange's answer in place of its last one and writes the file; empty, or why it could
    // not be written (the balances still hold for this run).
    QString Set(const TExchangeBalances& Balances);
    // By exchange name.
    const std::map<QString, TExchangeBalances>& All() const { return fAll; }
    std::vector<TExchangeBalances> List() const;

  private:
    TLedgerSideFile fFile;
    QString fLedgerId;
    std::map<QString, TExchangeBalances> fAll;
};

inline const QString BalanceFileName = QStringLiteral("balances.json");

// Whether the ledger's figure and the exchange's agree: within 1e-8, or within a millionth of the
// larger one (0.0001 %), for holdings too large for eight decimals to stay exact.
bool BalancesAgree(TExtended Ledger, TExtended Reported);

// One coin that the ledger or the exchange holds there. Difference: what the ledger holds more.
struct TBalanceRow {
    QString Exchange, Symbol;
    TExtended Ledger = 0, Reported = 0;
    bool Agree = true;
    TExtended Difference() const { return Ledger - Reported; }
};

// How one exchange's coins compare. FirstEntry: the date of its first entry in the ledger, 0 when it
// has none.
struct TBalanceSummary {
    QString Exchange;
    std::int64_t AtMs = 0;
    int Agree = 0, Differ = 0;
    QString Problem;
    TDateTime FirstEntry = 0;
    // "Kraken: 11 coins agree, 2 differ", or why its balances are unknown.
    QString Text() const;
};

struct TBalanceCheck {
    std::vector<TBalanceRow> Rows; // by exchange (as Balances order them), then symbol
    std::vector<TBalanceSummary> Exchanges;
    // Coins below 0 in a group of the ledger (history that is missing), whether or not it was asked.
    QStringList MissingHistory;
    bool AnyDiffers() const;
    bool AnyUnknown() const;
    // The exchanges on which Symbol differs.
    QStringList DifferingOn(const QString& Symbol) const;
};

// Compares the ledger's holdings on each exchange (one pass over the ledger) with what the exchanges
// said. The ledger is only read.
TBalanceCheck CheckBalances(const TLedger& Ledger, const std::vector<TExchangeBalances>& Balances);

// What a difference usually means, in a sentence: "The ledger holds 0.05 BTC less than Kraken says: a
// deposit, reward or trade is missing before 2021-03-01 (the first Kraken entry) or since the last
// update."
QString BalanceDifferenceText(const TBalanceRow& Row, TDateTime FirstEntry);
