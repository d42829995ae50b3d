#pragma once

#include <vector>

// What the selection needs of its grid.
class TSelectableGrid {
  public:
    virtual ~TSelectableGrid() = default;
    virtual int RowCount() const = 0;
    virtual int CurrentRow() const = 0;
    // Sets the current row (-1: none) and scrolls it into view.
    virtual void SetCurrentRow(int Row) = 0;
    virtual int VisibleRowCount() const = 0;
    virtual void RepaintRows() {}
};

enum class TSelectionKey { Up, Down, Home, End, PageUp, PageDown };

// The program's own multi-row selection of a ledger grid: the toolkit's grid knows one current row,
// the user can select many (to delete them together). The current row is always a selected row or none.
class TRowSelection {
  public:
    explicit TRowSelection(TSelectableGrid& Grid) : fGrid(Grid) {}

    std::vector<int> SelectedRows; // in the order they were added
    int SelFirst = -1;             // anchor of a range
    int SelLast = -1;              // moving end of a range
    int ClearOnUp = -1;

    bool IsSelected(int Row) const;
    void AddRowToSelection(int Row);
    void SelectSingleRow(int Row, bool Select);
    void SelectFromTo(int From, int To);
    void SelectAllRows();
    void ToggleRowSelection(int Row);
    void Clear() { SelectSingleRow(-1, false); }

    // Navigation keys, with or without Shift.
    void KeyDown(TSelectionKey Key, bool Shift);
    // Left button on Row; Control toggles, Shift extends; a plain press collapses at release.
    void MouseDown(int Row, bool Control, bool Shift);
    void MouseUp();
    // The select-cell veto: the grid's current row may only move to a selected row or to none.
    bool MayBecomeCurrent(int Row) const { return Row == -1 || IsSelected(Row); }

  private:
    void MakeCurrent(int Row);
    void UpdateSelBounds();

    TSelectableGrid& fGrid;
};
