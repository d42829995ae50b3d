#pragma once

#include "core/Ledger.h"

#include <QStringList>

#include <optional>

// Turns what the cells of a grid row hold into ledger changes, when the edit of one cell ends.
// Entry is the row's record, or null for a new row; it is set when the row becomes an entry.
// Cells holds the text of every visible column. Returns true when the ledger changed. A cell text that
// is not a value of its column (a date that cannot be read, a quantity that is not a number above 0)
// changes nothing and says why in Refused.
bool GridEditingDone(TLedger& Ledger, TGridKind Kind, const QStringList& Cells, int Column, PTradeData& Entry,
                     QString* Refused = nullptr);

// Date cell text to a date-time: the locale's short date (two- or four-digit year) or ISO 8601
// (2021-03-01, with " 14:30[:15]" or "T14:30[:15]"), with or without a time; nothing when unreadable.
std::optional<TDateTime> GridTextToDate(const QString& Text);

// The columns a row cannot become an entry without, that are still empty in Cells.
QList<int> MissingCells(TGridKind Kind, const QStringList& Cells);

// Why a cell text cannot stand in its column, or empty when it can.
QString GridCellRefusal(TGridKind Kind, int Column, const QString& Text);
