#pragma once

#include "core/IncomeKind.h"

#include <QString>
#include <utility>
#include <vector>

// A row of a file that made no entry, and why, in words the user can act on.
struct TSkippedRow {
    int Row = 0; // as a spreadsheet numbers the file's rows: the first row is 1
    QString Reason;
};

// A cell as a summary quotes it: ("abc"), trimmed, at most 40 characters.
QString QuotedCell(const QString& Cell);

// What one import did: every row of the file is either added, already held, left to another file
// that holds it, or skipped with a reason.
struct TImportSummary {
    int Added = 0;
    int Held = 0;
    std::vector<TSkippedRow> Skipped;
    // Rows this file shows but another export holds as entries ("trade rows, which trades.csv holds"),
    // counted by that reason in the order first met.
    std::vector<std::pair<QString, int>> LeftAlone;
    bool Cancelled = false;
    TIncomeList Income; // entries the file calls income, by ID

    // "Added 12 entries; 3 already held; 2 rows skipped: row 7 no quantity, row 9 date not understood
    // ("31/31/2021")"; at most MaxListed skipped rows are named, the rest counted.
    QString Text(int MaxListed = 10) const;
};
