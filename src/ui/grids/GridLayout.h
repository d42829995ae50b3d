#pragma once

#include "core/Ledger.h"
#include "core/LedgerListener.h"

#include <QString>
#include <vector>

// One column of a ledger grid. Width -1: the toolkit's default.
struct TGridColumn {
    QString Header;
    int Width;
    bool Float;
};

// The columns of each grid, the hidden reference column last.
const std::vector<TGridColumn>& GridColumns(TGridKind Kind);
int CommentColumn(TGridKind Kind); // the second to last
int DataColumn(TGridKind Kind);    // the hidden last one
inline constexpr int TradesPageSize = 100;

// The text a cell shows for its entry: locale decimal separator, no thousands separator, dates as the
// short date with a four-digit year and the long time, midnight without the time.
QString RowCellText(TGridKind Kind, const TTradeData& Entry, int Column);

// The ledger index where trades page Page (1 = newest 100 trades) begins.
int TradesPageStart(const TLedger& Ledger, int Page);

// Width of the comment column: what is left of the grid beside the other visible columns, at least 100.
int FitCommentWidth(int GridWidth, int VisibleScrollBarWidth, const std::vector<int>& ColumnWidths);

// The entry of each grid row, in ledger order (trades: one page of at most TradesPageSize).
std::vector<PTradeData> GridEntries(const TLedger& Ledger, TGridKind Kind, int PageStart);
