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

// Adds every row with a quantity to the ledger. Returns the number of rows offered (after the header);
// Pump runs now and then so the window stays responsive.
int ImportCSVRows(TLedger& Ledger, const TCSVReader& Reader, TGridKind Kind,
                  const TImportAssignment& Assignment, const std::function<void()>& Pump);
