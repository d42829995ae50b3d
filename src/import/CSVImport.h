#pragma once

#include "core/Ledger.h"
#include "import/CsvReader.h"

#include <QHash>
#include <QStringList>
#include <functional>

// The fields the user can assign to columns, per kind of import.
QStringList ImportFields(TGridKind Kind);

// What the field-assignment dialog yields.
struct TImportAssignment {
    QHash<QString, int> AssignedFields; // field name -> column
    bool IgnoreHeader = true;
    QString ExchangeText;
};

// One table row as a ledger entry (not yet added); Qty 0 when the row has no usable quantity.
std::unique_ptr<TTradeData> ImportCSVRow(const TCSVReader& Reader, int Row, TGridKind Kind,
                                         const TImportAssignment& Assignment);

// Progress of an import: rows read of all rows, and whether to stop.
struct TImportProgress {
    std::function<void(int Done, int Total)> Report;
    std::function<bool()> Cancelled;
};

// Adds every row with a quantity to the ledger. Returns the number of rows offered (after the header),
// or -1 when cancelled: the rows are all read first and added only then, so a cancelled import leaves
// the ledger exactly as it was. Pump runs now and then so the window stays responsive.
int ImportCSVRows(TLedger& Ledger, const TCSVReader& Reader, TGridKind Kind,
                  const TImportAssignment& Assignment, const std::function<void()>& Pump,
                  const TImportProgress& Progress = {});
