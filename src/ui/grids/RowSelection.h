#pragma once

#include <vector>

enum class TSelectionKey { Up, Down, Home, End, PageUp, PageDown };

// The program's own multi-row selection of a ledger grid: the toolkit's grid knows one current row,
// the user can select many (to delete them together). The selection also holds the current row, which
// is always a selected row or none. It calls nothing: the grid that owns it tells it how many rows there
// are and how many fit, and shows the current row and the highlight after each change.
class TRowSelection {
  public:
    std::vector<int> SelectedRows; // in the order they were added
    int SelFirst = -1;             // anchor of a range
    int SelLast = -1;              // moving end of a range
    int ClearOnUp = -1;
    int Current = -1;    // the current row: a selected row or -1
    int RowCount = 0;    // rows of the grid, kept up to date by its owner
    int VisibleRows = 1; // rows that fit the grid's height, for the page keys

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
    void UpdateSelBounds();
};
