#include "ui/grids/LedgerGrid.h"

#include "core/LedgerUndo.h"
#include "ui/desktop/ErrorDisplay.h"
#include "util/LocaleFormats.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// A cell whose text is one of a few, chosen from a drop-down ("Buy / Sell", a deposit's kind).
class TChoiceDelegate : public QStyledItemDelegate {
  public:
    TChoiceDelegate(QStringList Items, QObject* Parent)
        : QStyledItemDelegate(Parent), fItems(std::move(Items)) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* Combo = new QComboBox(Parent);
        Combo->addItems(fItems);
        return Combo;
    }
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        auto* Combo = static_cast<QComboBox*>(Editor);
        const int At = Combo->findText(Index.data(Qt::EditRole).toString());
        Combo->setCurrentIndex(At >= 0 ? At : 0);
    }
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
        Model->setData(Index, static_cast<QComboBox*>(Editor)->currentText(), Qt::EditRole);
    }

  private:
    QStringList fItems;
};

// A cell typed into: entered by Tab, F2 or a double-click, its text is selected, so that what is typed
// replaces what the cell showed, as in every spreadsheet.
class TTextDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        QStyledItemDelegate::setEditorData(Editor, Index);
        if (auto* Line = qobject_cast<QLineEdit*>(Editor))
            Line->selectAll();
    }
};

} // namespace

void TLedgerGrid::SetChoiceColumn(int Column, const QStringList& Items) {
    setItemDelegateForColumn(Column, new TChoiceDelegate(Items, this));
}

int FindTradeIndex(const TLedger& Ledger, const TTradeData* Entry) {
    const TTradeList& List = Ledger.TradesList;
    const int Found = Ledger.FindTradeByDate(0, List.Count() - 1, Entry->Date);
    if (Found < 0)
        return -1;
    for (int I = Found; I < List.Count() && List[I]->Date == Entry->Date; ++I)
        if (List[I] == Entry)
            return I;
    for (int I = Found - 1; I >= 0 && List[I]->Date == Entry->Date; --I)
        if (List[I] == Entry)
            return I;
    return -1;
}

TLedgerGrid::TLedgerGrid(TLedger& Ledger, TGridKind Kind, QWidget* Parent)
    : QTableView(Parent), fLedger(Ledger), fModel(Ledger, Kind) {
    fModel.SetSelection(&fSelection);
    setModel(&fModel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setItemDelegate(new TTextDelegate(this));
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setHighlightSections(false);
    const auto& Columns = GridColumns(Kind);
    for (int C = 0; C < static_cast<int>(Columns.size()); ++C)
        if (Columns[static_cast<size_t>(C)].Width > 0)
            setColumnWidth(C, Columns[static_cast<size_t>(C)].Width);
    // The date column is wide enough for a date and time in the user's formats (long times with
    // AM/PM do not fit the usual 120 pixels).
    const QString Sample =
        FormatDateTimeLocale(EncodeDateTime(QDate(2018, 12, 28), QTime(22, 58, 58)), false);
    setColumnWidth(0, std::max(columnWidth(0), fontMetrics().horizontalAdvance(Sample) + 12));
    setColumnHidden(DataColumn(Kind), true);
    if (Kind == TGridKind::Trades)
        setItemDelegateForColumn(1,
                                 new TChoiceDelegate({QStringLiteral("Buy"), QStringLiteral("Sell")}, this));
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Section, int, int) {
        if (Section < CommentColumn(fModel.Kind()))
            FitCommentColumn();
    });
}

int TLedgerGrid::CurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TLedgerGrid::SetCurrentRow(int Row) {
    if (Row < 0 || Row >= RowCount()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    const int Column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex Index = fModel.index(Row, Column);
    setCurrentIndex(Index);
    scrollTo(Index);
}

int TLedgerGrid::VisibleRowCount() const {
    const int Top = rowAt(10);
    int Bottom = rowAt(viewport()->height() - 10);
    if (Bottom < 0)
        Bottom = RowCount() - 1;
    return std::max(Bottom - std::max(Top, 0), 1);
}

void TLedgerGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QTableView::currentChanged(Current, Previous);
    fModel.SetFocusedRow(hasFocus() && Current.isValid() ? Current.row() : -1);
}

void TLedgerGrid::focusInEvent(QFocusEvent* Event) {
    QTableView::focusInEvent(Event);
    fModel.SetFocusedRow(CurrentRow());
}

void TLedgerGrid::focusOutEvent(QFocusEvent* Event) {
    QTableView::focusOutEvent(Event);
    fModel.SetFocusedRow(-1);
}

void TLedgerGrid::keyPressEvent(QKeyEvent* Event) {
    Guarded(this, [&] {
        if (IsEditing()) {
            QTableView::keyPressEvent(Event);
            return;
        }
        const bool Shift = Event->modifiers() & Qt::ShiftModifier;
        switch (Event->key()) {
        case Qt::Key_Up:
            ChangeSelection([Shift](TRowSelection& S) { S.KeyDown(TSelectionKey::Up, Shift); });
            return;
        case Qt::Key_Down:
            ChangeSelection([Shift](TRowSelection& S) { S.KeyDown(TSelectionKey::Down, Shift); });
            return;
        case Qt::Key_Home:
            ChangeSelection([Shift](TRowSelection& S) { S.KeyDown(TSelectionKey::Home, Shift); });
            return;
        case Qt::Key_End:
            ChangeSelection([Shift](TRowSelection& S) { S.KeyDown(TSelectionKey::End, Shift); });
            return;
        case Qt::Key_PageUp:
            ChangeSelection([Shift](TRowSelection& S) { S.KeyDown(TSelectionKey::PageUp, Shift); });
            return;
        case Qt::Key_PageDown:
            ChangeSelection([Shift](TRowSelection& S) { S.KeyDown(TSelectionKey::PageDown, Shift); });
            return;
        case Qt::Key_Delete:
            if (isEnabled())
                AskAndDeleteSelectedRows();
            return;
        case Qt::Key_Insert:
            if (isEnabled())
                AddGridRow();
            return;
        case Qt::Key_A:
            if (Event->modifiers() & Qt::ControlModifier) {
                ChangeSelection([](TRowSelection& S) { S.SelectAllRows(); });
                return;
            }
            break;
        default:
            break;
        }
        QTableView::keyPressEvent(Event);
    });
}

void TLedgerGrid::mousePressEvent(QMouseEvent* Event) {
    // Other buttons neither select nor move the current row: it stays a selected row.
    if (Event->button() != Qt::LeftButton) {
        Event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int Row = rowAt(Event->position().toPoint().y());
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    ChangeSelection(
        [&](TRowSelection& S) { S.MouseDown(Row, Mods & Qt::ControlModifier, Mods & Qt::ShiftModifier); });
}

void TLedgerGrid::mouseMoveEvent(QMouseEvent* Event) {
    // Dragging does not select: the selection is the program's own.
    Event->accept();
}

void TLedgerGrid::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        Event->accept();
        return;
    }
    ChangeSelection([](TRowSelection& S) { S.MouseUp(); });
    const int Column = columnAt(Event->position().toPoint().x());
    if (Column >= 0 && CurrentRow() >= 0)
        setCurrentIndex(fModel.index(CurrentRow(), Column));
}

void TLedgerGrid::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Presses never reach the toolkit's grid (the selection is our own), so its double-click finds no
    // pressed cell and would not edit: start the editing of the cell here.
    const QModelIndex Index = indexAt(Event->position().toPoint());
    Event->accept();
    if (Event->button() != Qt::LeftButton || !Index.isValid())
        return;
    if (!fSelection.MayBecomeCurrent(Index.row()))
        SelectRow(Index.row());
    setCurrentIndex(Index);
    edit(Index, QAbstractItemView::DoubleClicked, Event);
}

QModelIndex TLedgerGrid::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) {
    // Tab past the end of a row goes on in the next row, which becomes the selected row.
    const QModelIndex Next = QTableView::moveCursor(Action, Modifiers);
    if (Next.isValid() && !fSelection.MayBecomeCurrent(Next.row()))
        SelectRow(Next.row());
    return Next;
}

void TLedgerGrid::resizeEvent(QResizeEvent* Event) {
    QTableView::resizeEvent(Event);
    FitCommentColumn();
}

void TLedgerGrid::FitCommentColumn() {
    // The comment fills what the entry's columns and a transfer column after them leave.
    std::vector<int> Widths;
    int After = 0;
    for (int C = 0; C < fModel.columnCount(); ++C)
        if (C <= DataColumn(fModel.Kind()))
            Widths.push_back(columnWidth(C));
        else
            After += columnWidth(C);
    const int ScrollBar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const int Comment = CommentColumn(fModel.Kind());
    const int Width = FitCommentWidth(width() - After, ScrollBar, Widths);
    if (columnWidth(Comment) != Width)
        setColumnWidth(Comment, Width);
}

void TLedgerGrid::AddGridRow() {
    fModel.AppendEmptyRow();
    const int Last = RowCount() - 1;
    SelectRows(Last, Last);
    setFocus();
    const QModelIndex First = fModel.index(Last, 0);
    setCurrentIndex(First);
    edit(First);
}

void TLedgerGrid::AskAndDeleteSelectedRows() {
    int Entries = 0;
    for (const int Row : fSelection.SelectedRows)
        if (Row >= 0 && Row < RowCount() && fModel.EntryAt(Row))
            ++Entries;
    // Rows being typed that are no entry yet go without a question: nothing is lost with them.
    if (Entries > 0 && ConfirmDelete && !ConfirmDelete(Entries))
        return;
    DeleteSelectedRows();
}

void TLedgerGrid::DeleteSelectedRows() {
    std::vector<int> Rows = fSelection.SelectedRows;
    std::sort(Rows.begin(), Rows.end());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    const int Current = CurrentRow();
    std::vector<PTradeData> Entries;
    for (auto It = Rows.rbegin(); It != Rows.rend(); ++It)
        if (*It >= 0 && *It < RowCount())
            if (PTradeData Entry = fModel.EntryAt(*It))
                Entries.push_back(Entry);
    if (fModel.Undo)
        fModel.Undo->Deleting(std::vector<const TTradeData*>(Entries.begin(), Entries.end()));
    // The rows go in one step; a row-by-row removal would move the rest of a long grid each time.
    {
        std::vector<bool> Drop(static_cast<size_t>(RowCount()), false);
        for (int R : Rows)
            if (R >= 0 && R < RowCount())
                Drop[static_cast<size_t>(R)] = true;
        fModel.RemoveRows(Drop);
    }
    QStringList Touched;
    for (PTradeData Entry : Entries) {
        fLedger.ApplyTrade(*Entry, -1, false);
        Touched << Entry->SymbolLeft << Entry->SymbolRight << Entry->CommissionSymbol;
        const int Index = FindTradeIndex(fLedger, Entry);
        if (Index >= 0)
            fLedger.TradesList.Take(Index); // frees the record: nothing refers to it any more
    }
    Touched.removeDuplicates();
    fLedger.RecountFunds(Touched); // what is left adds up exactly, whatever was taken away
    // Totals and coin list once, not once per row.
    fLedger.Listener().HoldingsChanged();
    if (Current >= 0 && Current < RowCount())
        SetCurrentRow(Current);
    else
        setCurrentIndex(QModelIndex());
    ChangeSelection([](TRowSelection& S) { S.SelectSingleRow(-1, true); });
    fLedger.SetModified(true);
}
