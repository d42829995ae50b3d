#pragma once

#include "ui/grids/LedgerGridModel.h"
#include "ui/grids/RowSelection.h"

#include <QTableView>

// A ledger grid: the rows of one kind of entry, edited in place, with the program's own multi-row
// selection (a plain click selects the row at release, Control toggles, Shift extends from the anchor).
class TLedgerGrid : public QTableView, public TSelectableGrid {
    Q_OBJECT
  public:
    TLedgerGrid(TLedger& Ledger, TGridKind Kind, QWidget* Parent = nullptr);

    TLedgerGridModel& Model() { return fModel; }
    TRowSelection& Selection() { return fSelection; }
    TGridKind Kind() const { return fModel.Kind(); }

    void AddGridRow();
    // Removes the selected rows and their entries from the ledger and the holdings.
    void DeleteSelectedRows();
    void FitCommentColumn();
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // TSelectableGrid
    int RowCount() const override { return fModel.rowCount(); }
    int CurrentRow() const override;
    void SetCurrentRow(int Row) override;
    int VisibleRowCount() const override;
    void RepaintRows() override { fModel.RepaintRows(); }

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
    TLedger& fLedger;
    TLedgerGridModel fModel;
    TRowSelection fSelection;
};

// The ledger index of the entry by identity, or -1.
int FindTradeIndex(const TLedger& Ledger, const TTradeData* Entry);
