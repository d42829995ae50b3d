#pragma once

#include "core/Ledger.h"
#include "import/ImportSummary.h"
#include "util/CsvReader.h"

#include <QHash>
#include <QStringList>
#include <functional>

// The fields the user can assign to columns, per kind of import.
QStringList ImportFields(TGridKind Kind);
// The fields without which no row makes an entry.
QStringList RequiredImportFields(TGridKind Kind);

// What the field-assignment dialog yields.
struct TImportAssignment {
    QHash<QString, int> AssignedFields; // field name -> column
    bool IgnoreHeader = true;
    QString ExchangeText;
};

// One table row as a ledger entry (not yet added), or why the row makes none.
struct TImportedRow {
    std::unique_ptr<TTradeData> Entry;
    QString Problem; // "no quantity", "date not understood ("31/31/2021")", …
};
TImportedRow ImportCSVRow(const TCSVReader& Reader, int Row, TGridKind Kind,
                          const TImportAssignment& Assignment);

// Progress of an import: rows read of all rows, and whether to stop.
struct TImportProgress {
    std::function<void(int Done, int Total)> Report;
    std::function<bool()> Cancelled;
};

// Adds every row that makes a sound entry and that the ledger does not hold yet; the summary names the
// others. The rows are all read first and added only then, so a cancelled import (Cancelled set) leaves
// the ledger exactly as it was. Pump runs now and then so the window stays responsive.
TImportSummary ImportCSVRows(TLedger& Ledger, const TCSVReader& Reader, TGridKind Kind,
                             const TImportAssignment& Assignment, const std::function<void()>& Pump,
                             const TImportProgress& Progress = {});
