#include "ui/grids/RowSelection.h"

#include <algorithm>

bool TRowSelection::IsSelected(int Row) const {
    return std::find(SelectedRows.begin(), SelectedRows.end(), Row) != SelectedRows.end();
}

void TRowSelection::UpdateSelBounds() {
    SelFirst = SelectedRows.empty() ? -1 : SelectedRows.front();
    SelLast = SelectedRows.empty() ? -1 : SelectedRows.back();
}

void TRowSelection::AddRowToSelection(int Row) {
    if (!IsSelected(Row))
        SelectedRows.push_back(Row);
    Current = Row;
    UpdateSelBounds();
}

void TRowSelection::SelectSingleRow(int Row, bool Select) {
    SelectedRows.clear();
    ClearOnUp = -1;
    if (Select) {
        if (Row < 0 || Row >= RowCount)
            Row = Current >= 0 ? Current : RowCount - 1;
        if (Row >= RowCount)
            Row = RowCount - 1;
        if (Row >= 0)
            SelectedRows.push_back(Row);
    } else {
        Row = -1;
    }
    Current = Row;
    UpdateSelBounds();
}

void TRowSelection::SelectFromTo(int From, int To) {
    SelectedRows.clear();
    if (To < From)
        return;
    for (int R = From; R <= To; ++R) {
        SelectedRows.push_back(R);
    }
    Current = To;
    UpdateSelBounds();
}

void TRowSelection::SelectAllRows() {
    SelectFromTo(0, RowCount - 1);
}

void TRowSelection::ToggleRowSelection(int Row) {
    const auto It = std::find(SelectedRows.begin(), SelectedRows.end(), Row);
    if (It == SelectedRows.end()) {
        SelectedRows.push_back(Row);
        Current = Row;
    } else {
        SelectedRows.erase(It);
        Current = SelectedRows.empty() ? -1 : SelectedRows.back();
    }
    UpdateSelBounds();
}

void TRowSelection::KeyDown(TSelectionKey Key, bool Shift) {
    const int Count = RowCount;
    int Target = 0;
    switch (Key) {
    case TSelectionKey::Up:
        Target = SelLast - 1;
        break;
    case TSelectionKey::Down:
        Target = SelLast + 1;
        break;
    case TSelectionKey::Home:
        Target = 0;
        break;
    case TSelectionKey::End:
        Target = Count - 1;
        break;
    case TSelectionKey::PageUp:
        Target = std::max(Current - VisibleRows, 0);
        break;
    case TSelectionKey::PageDown:
        Target = std::min(Current + VisibleRows, Count - 1);
        break;
    }
    if (!Shift) {
        SelectSingleRow(Target, true);
    } else if (SelectedRows.empty()) {
        if (Target >= 0 && Target < Count)
            AddRowToSelection(Target);
    } else if (Target >= 0 && Target < Count) {
        const int Anchor = SelFirst;
        SelectFromTo(std::min(Target, Anchor), std::max(Target, Anchor));
        Current = Target;
        SelLast = Target;
        SelFirst = Anchor;
    }
}

void TRowSelection::MouseDown(int Row, bool Control, bool Shift) {
    if (Row < 0 || Row >= RowCount)
        return;
    if (SelectedRows.empty()) {
        AddRowToSelection(Row);
        return;
    }
    if (Control) {
        ToggleRowSelection(Row);
    } else if (Shift) {
        const int Anchor = SelFirst;
        SelectFromTo(std::min(Anchor, Row), std::max(Anchor, Row));
        Current = Row;
        SelFirst = Anchor;
        SelLast = Row;
    } else {
        ClearOnUp = Row;
    }
}

void TRowSelection::MouseUp() {
    if (ClearOnUp >= 0) {
        const int Row = ClearOnUp;
        SelectSingleRow(Row, true);
        ClearOnUp = -1;
    }
}
