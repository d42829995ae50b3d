#pragma once

#include "core/Ledger.h"
#include "reports/IncomeMarks.h"

#include <QObject>
#include <memory>

class TLedgerGrid;

// The "Kind" column of the Deposits page: a deposit is a plain "Deposit" or income of a kind (staking,
// interest, mining, airdrop, referral, other reward), chosen from a drop-down. The marks are kept in the
// data folder and counted by the reports.
class TIncomeColumn : public QObject {
    Q_OBJECT
  public:
    TIncomeColumn(TLedger& Ledger, TLedgerGrid* Deposits, QObject* Parent);
    ~TIncomeColumn() override;

    // Reads the marks for the loaded ledger.
    void Load(const QString& FileName);
    TIncomeMarks Marks() const;
    // Marks many entries at once (an import's income), and shows them.
    void Mark(const TIncomeList& Marks);

    // The column's texts, "Deposit" first, in the order of the drop-down.
    static const QStringList& KindTexts();

  Q_SIGNALS:
    // For the status area: a mark that could not be saved, or a file that could not be read.
    void Message(const QString& Text);
    // A deposit's kind changed: reports made before no longer count it right.
    void MarksChanged();

  private:
    void Choose(const TTradeData& Entry, const QString& Text);
    TLedger& fLedger;
    TLedgerGrid* fGrid;
    std::unique_ptr<TIncomeBook> fBook;
};
