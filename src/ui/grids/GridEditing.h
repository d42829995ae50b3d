#pragma once

#include "core/Ledger.h"

#include <QStringList>

// Turns what the cells of a grid row hold into ledger changes, when the edit of one cell ends.
// Entry is the row's record, or null for a new row; it is set when the row becomes an entry.
// Cells holds the text of every visible column. Returns true when the ledger changed.
bool GridEditingDone(TLedger& Ledger, TGridKind Kind, const QStringList& Cells, int Column,
                     PTradeData& Entry);

// Date cell text to a date-time, in the formats the grid shows; the current moment when unreadable.
TDateTime GridTextToDate(const QString& Text);
