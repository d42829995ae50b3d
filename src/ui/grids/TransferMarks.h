#pragma once

#include "core/Ledger.h"
#include "reports/Transfers.h"

#include <QObject>
#include <array>
#include <memory>
#include <unordered_map>

class QMenu;
class QWidget;
class TLedgerGrid;

// The transfers on the Deposits and Withdrawals pages: a "Transfer" column naming the other side's
// date and exchange, and a row's context menu to pair it by hand ("Pair with deposit…" /
// "Pair with withdrawal…") or to say it is "Not a transfer". The choices are kept in the data folder.
class TTransferMarks : public QObject {
    Q_OBJECT
  public:
    TTransferMarks(TLedger& Ledger, TLedgerGrid* Deposits, TLedgerGrid* Withdrawals, QObject* Parent);
    ~TTransferMarks() override;

    // Reads the choices for the loaded ledger.
    void Load(const QString& FileName);
    TTransferChoices Choices() const;
    // The ledger changed: the marks are worked out again when next shown.
    void Invalidate();
    QString TextOf(const TTradeData& Entry);

    // The context menu of an entry's row.
    std::unique_ptr<QMenu> MenuFor(const TTradeData& Entry, QWidget* Parent);
    // Shows the entries the user may pair Entry with, nearest first, and pairs the chosen one.
    void PairByHand(const TTradeData& Entry, QWidget* Parent);
    void MarkNotTransfer(const TTradeData& Entry);

  Q_SIGNALS:
    // For the status area: a choice that could not be saved, or a file that could not be read.
    void Message(const QString& Text);

  private:
    void Attach(TLedgerGrid* Grid);
    void Changed(const QString& SaveError);
    TLedger& fLedger;
    std::array<TLedgerGrid*, 2> fGrids;
    std::unique_ptr<TTransferBook> fBook;
    // The column's text by entry, worked out whole, so that no entry is read after it changed.
    std::unordered_map<const TTradeData*, QString> fMarks;
    bool fValid = false;
};
