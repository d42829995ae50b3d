#pragma once

#include "core/Ledger.h"
#include "ui/grids/GridLayout.h"

#include <QAbstractTableModel>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

class TRowSelection;

// One ledger grid's rows: each refers to its entry (the hidden last column holds the entry's address)
// or to nothing yet (a new row being typed). Texts are rendered when shown, so a grid of a million
// rows fills at once. Edited cells keep the typed text until the next refill.
class TLedgerUndo;
class TLedgerGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    TLedgerGridModel(TLedger& Ledger, TGridKind Kind, QObject* Parent = nullptr);

    TGridKind Kind() const { return fKind; }
    void SetSelection(const TRowSelection* Selection) { fSelection = Selection; }
    // The current row of a focused grid is painted darker.
    void SetFocusedRow(int Row);

    void SetEntries(std::vector<PTradeData> Entries);
    PTradeData EntryAt(int Row) const { return fRows[static_cast<size_t>(Row)].Entry; }
    QString CellText(int Row, int Column) const;
    QStringList RowTexts(int Row) const;
    // What a new row still needs before it becomes an entry ("Not in the ledger yet: fill in …"); empty
    // for an entry.
    QString IncompleteRowText(int Row) const;
    void AppendEmptyRow();
    void RemoveRowAt(int Row);
    // Removes every row whose flag is set, in one step.
    void RemoveRows(const std::vector<bool>& Drop);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // The end of a cell edit: the row's texts go through the editing rules.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    void RepaintRows();
    // A header that follows the program's state (the FIAT currency of the price column).
    void SetColumnHeader(int Column, const QString& Text);
    // A read-only column after the entry's own ("Transfer"), its text worked out when shown.
    void SetTransferText(std::function<QString(const TTradeData&)> Text);
    // Where edits and deletions are recorded to be taken back; none: not recorded.
    TLedgerUndo* Undo = nullptr;
    int TransferColumn() const { return fTransferText ? DataColumn(fKind) + 1 : -1; }
    void RepaintTransfers();
    // An editable column after those ("Kind"): its text, and what a chosen text does to the entry.
    void SetKindColumn(std::function<QString(const TTradeData&)> Text,
                       std::function<void(const TTradeData&, const QString&)> Choose);
    int KindColumn() const { return fKindText ? DataColumn(fKind) + 1 + (fTransferText ? 1 : 0) : -1; }

  Q_SIGNALS:
    // A typed cell was not taken (the cell shows the stored value again); Text says why.
    void EditRefused(const QString& Text);

  private:
    struct TRow {
        PTradeData Entry = nullptr;
        std::unique_ptr<QStringList> Typed; // texts typed since the last refill
    };
    TLedger& fLedger;
    TGridKind fKind;
    std::vector<TRow> fRows;
    const TRowSelection* fSelection = nullptr;
    int fFocusedRow = -1;
    QHash<int, QString> fHeaders;
    std::function<QString(const TTradeData&)> fTransferText;
    std::function<QString(const TTradeData&)> fKindText;
    std::function<void(const TTradeData&, const QString&)> fChooseKind;
};
