#include "ui/grids/LedgerGridModel.h"

#include "core/LedgerUndo.h"

#include <optional>

#include "ui/grids/GridEditing.h"
#include "ui/grids/RowSelection.h"

#include <QColor>

TLedgerGridModel::TLedgerGridModel(TLedger& Ledger, TGridKind Kind, QObject* Parent)
    : QAbstractTableModel(Parent), fLedger(Ledger), fKind(Kind) {}

void TLedgerGridModel::SetEntries(std::vector<PTradeData> Entries) {
    beginResetModel();
    fRows.clear();
    fRows.resize(Entries.size());
    for (size_t I = 0; I < Entries.size(); ++I)
        fRows[I].Entry = Entries[I];
    endResetModel();
}

void TLedgerGridModel::SetFocusedRow(int Row) {
    fFocusedRow = Row;
    RepaintRows();
}

QString TLedgerGridModel::CellText(int Row, int Column) const {
    const TRow& R = fRows[static_cast<size_t>(Row)];
    if (R.Typed && Column < R.Typed->size() && !R.Typed->at(Column).isNull())
        return R.Typed->at(Column);
    if (!R.Entry)
        return QStringLiteral(""); // not null: an empty cell of a new row
    if (Column == TransferColumn())
        return fTransferText(*R.Entry);
    if (Column == KindColumn())
        return fKindText(*R.Entry);
    return RowCellText(fKind, *R.Entry, Column);
}

QStringList TLedgerGridModel::RowTexts(int Row) const {
    QStringList Texts;
    for (int C = 0; C < DataColumn(fKind); ++C)
        Texts << CellText(Row, C);
    return Texts;
}

void TLedgerGridModel::AppendEmptyRow() {
    const int Row = rowCount();
    beginInsertRows({}, Row, Row);
    fRows.emplace_back();
    endInsertRows();
}

void TLedgerGridModel::RemoveRowAt(int Row) {
    beginRemoveRows({}, Row, Row);
    fRows.erase(fRows.begin() + Row);
    endRemoveRows();
}

void TLedgerGridModel::RemoveRows(const std::vector<bool>& Drop) {
    beginResetModel();
    size_t Out = 0;
    for (size_t I = 0; I < fRows.size(); ++I)
        if (I >= Drop.size() || !Drop[I])
            fRows[Out++] = std::move(fRows[I]);
    fRows.resize(Out);
    endResetModel();
}

int TLedgerGridModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(fRows.size());
}

int TLedgerGridModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid()
               ? 0
               : static_cast<int>(GridColumns(fKind).size()) + (fTransferText ? 1 : 0) + (fKindText ? 1 : 0);
}

QVariant TLedgerGridModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return CellText(Index.row(), Index.column());
    case Qt::TextAlignmentRole:
        if (GridColumns(fKind)[static_cast<size_t>(Index.column())].Float)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // A new row that is not an entry yet: the cells it still needs stand out, also while the row is
        // selected (as it is while typed), on light and dark palettes alike.
        if (!fRows[static_cast<size_t>(Index.row())].Entry &&
            MissingCells(fKind, RowTexts(Index.row())).contains(Index.column()))
            return QColor(220, 53, 69, 150);
        if (fSelection && fSelection->IsSelected(Index.row()))
            return QColor::fromRgba(Index.row() == fFocusedRow ? 0xFF664E31 : 0xFF896231);
        return {};
    case Qt::ToolTipRole:
        if (!fRows[static_cast<size_t>(Index.row())].Entry)
            return IncompleteRowText(Index.row());
        return {};
    case Qt::ForegroundRole:
        if (fSelection && fSelection->IsSelected(Index.row()))
            return QColor(Qt::white);
        return {};
    default:
        return {};
    }
}

QString TLedgerGridModel::IncompleteRowText(int Row) const {
    QStringList Names;
    for (const int C : MissingCells(fKind, RowTexts(Row)))
        Names << (C == 0                                             ? QStringLiteral("the date")
                  : C == 1 && fKind != TGridKind::Trades             ? QStringLiteral("the symbol")
                  : C == 1                                           ? QStringLiteral("Buy or Sell")
                  : C == 2 && fKind == TGridKind::Trades             ? QStringLiteral("the pair")
                  : C == 2 || (C == 3 && fKind == TGridKind::Trades) ? QStringLiteral("the quantity")
                                                                     : QStringLiteral("the price"));
    if (Names.isEmpty())
        return {};
    return QStringLiteral("Not in the ledger yet: fill in %1.").arg(Names.join(QStringLiteral(", ")));
}

QVariant TLedgerGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section == TransferColumn())
        return QStringLiteral("Transfer");
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section == KindColumn())
        return QStringLiteral("Kind");
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole &&
        Section < static_cast<int>(GridColumns(fKind).size()))
        return fHeaders.value(Section, GridColumns(fKind)[static_cast<size_t>(Section)].Header);
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags TLedgerGridModel::flags(const QModelIndex& Index) const {
    Qt::ItemFlags F = Qt::ItemIsEnabled;
    if (Index.isValid() && Index.column() != DataColumn(fKind) && Index.column() != TransferColumn() &&
        (Index.column() != KindColumn() || fRows[static_cast<size_t>(Index.row())].Entry))
        F |= Qt::ItemIsEditable | Qt::ItemIsSelectable;
    return F;
}

bool TLedgerGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (!Index.isValid() || Role != Qt::EditRole || Index.column() == DataColumn(fKind) ||
        Index.column() == TransferColumn())
        return false;
    TRow& R = fRows[static_cast<size_t>(Index.row())];
    // The kind is a choice kept beside the ledger, not a field of the entry.
    if (Index.column() == KindColumn()) {
        if (!R.Entry)
            return false;
        fChooseKind(*R.Entry, Value.toString());
        Q_EMIT dataChanged(Index, Index);
        return true;
    }
    if (!R.Typed)
        R.Typed = std::make_unique<QStringList>();
    while (R.Typed->size() <= Index.column())
        R.Typed->append(QString());
    (*R.Typed)[Index.column()] = Value.toString();
    if ((*R.Typed)[Index.column()].isNull())
        (*R.Typed)[Index.column()] = QStringLiteral("");
    const QStringList Cells = RowTexts(Index.row());
    // What an entry was, to be taken back with Ctrl+Z when the edit changed it.
    std::optional<TTradeData> Before;
    if (R.Entry && Undo)
        Before = *R.Entry;
    QString Refused;
    GridEditingDone(fLedger, fKind, Cells, Index.column(), R.Entry, &Refused);
    if (Before && R.Entry && Refused.isEmpty()) {
        bool Changed = false;
        for (int C = 0; C < columnCount() && !Changed; ++C)
            Changed = RowCellText(fKind, *Before, C) != RowCellText(fKind, *R.Entry, C);
        if (Changed)
            Undo->Edited(R.Entry, *Before);
    }
    // An entry's cells show what is stored, never a text that was not taken or was read otherwise; a
    // new row keeps what was typed until it is complete.
    if (!Refused.isEmpty())
        (*R.Typed)[Index.column()] = QString();
    else if (R.Entry)
        R.Typed.reset();
    Q_EMIT dataChanged(index(Index.row(), 0), index(Index.row(), columnCount() - 1));
    if (!Refused.isEmpty())
        Q_EMIT EditRefused(Refused);
    return true;
}

void TLedgerGridModel::RepaintRows() {
    if (!fRows.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::BackgroundRole, Qt::ForegroundRole});
}

void TLedgerGridModel::SetColumnHeader(int Column, const QString& Text) {
    fHeaders.insert(Column, Text);
    Q_EMIT headerDataChanged(Qt::Horizontal, Column, Column);
}

void TLedgerGridModel::SetTransferText(std::function<QString(const TTradeData&)> Text) {
    beginResetModel();
    fTransferText = std::move(Text);
    endResetModel();
}

void TLedgerGridModel::SetKindColumn(std::function<QString(const TTradeData&)> Text,
                                     std::function<void(const TTradeData&, const QString&)> Choose) {
    beginResetModel();
    fKindText = std::move(Text);
    fChooseKind = std::move(Choose);
    endResetModel();
}

void TLedgerGridModel::RepaintTransfers() {
    if (!fRows.empty() && TransferColumn() >= 0)
        Q_EMIT dataChanged(index(0, TransferColumn()), index(rowCount() - 1, TransferColumn()),
                           {Qt::DisplayRole});
}
