#pragma once

#include "ui/grids/LedgerGridModel.h"
#include "ui/grids/RowSelection.h"

#include <QTableView>
#include <functional>

// A ledger grid: the rows of one kind of entry, edited in place, with the program's own multi-row
// selection (a plain click selects the row at release, Control toggles, Shift extends from the anchor).
class TLedgerGrid : public QTableView {
    Q_OBJECT
  public:
    // The cells of Column are chosen from Items in a drop-down.
    void SetChoiceColumn(int Column, const QStringList& Items);
    TLedgerGrid(TLedger& Ledger, TGridKind Kind, QWidget* Parent = nullptr);

    TLedgerGridModel& Model() { return fModel; }
    // The grid owns the selection and hands it to the model for painting; changes go through the grid,
    // which then shows them.
    const TRowSelection& Selection() const { return fSelection; }
    void SelectRow(int Row) {
        ChangeSelection([Row](TRowSelection& S) { S.SelectSingleRow(Row, true); });
    }
    void SelectRows(int From, int To) {
        ChangeSelection([From, To](TRowSelection& S) { S.SelectFromTo(From, To); });
    }
    void ClearSelection() {
        ChangeSelection([](TRowSelection& S) { S.Clear(); });
    }
    TGridKind Kind() const { return fModel.Kind(); }

    void AddGridRow();
    // Removes the selected rows and their entries from the ledger and the holdings.
    void DeleteSelectedRows();
    // What the Delete key and the page's delete button do: asks first (when asked to), then removes.
    void AskAndDeleteSelectedRows();
    // Asked with the number of entries a deletion would remove; false keeps them.
    std::function<bool(int Entries)> ConfirmDelete;
    void FitCommentColumn();
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    int RowCount() const { return fModel.rowCount(); }
    int CurrentRow() const;
    // Sets the current row (-1: none) and scrolls it into view.
    void SetCurrentRow(int Row);
    int VisibleRowCount() const;

  protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
    void resizeEvent(QResizeEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;

  private:
    // Runs Change on the selection with the grid's facts, then shows its current row and highlight.
    template <class F> void ChangeSelection(F&& Change) {
        fSelection.RowCount = RowCount();
        fSelection.VisibleRows = VisibleRowCount();
        fSelection.Current = CurrentRow();
        Change(fSelection);
        if (fSelection.Current != CurrentRow())
            SetCurrentRow(fSelection.Current);
        fModel.RepaintRows();
    }

    TLedger& fLedger;
    TLedgerGridModel fModel;
    TRowSelection fSelection;
};

// The ledger index of the entry by identity, or -1.
int FindTradeIndex(const TLedger& Ledger, const TTradeData* Entry);
