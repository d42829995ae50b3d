#pragma once

#include <QString>
#include <vector>

// A row of a file that made no entry, and why, in words the user can act on.
struct TSkippedRow {
    int Row = 0; // as a spreadsheet numbers the file's rows: the first row is 1
    QString Reason;
};

// What one import did: every row of the file is either added, already held, or skipped with a reason.
struct TImportSummary {
    int Added = 0;
    int Held = 0;
    std::vector<TSkippedRow> Skipped;
    bool Cancelled = false;

    // "Added 12 entries; 3 already held; 2 rows skipped: row 7 no quantity, row 9 date not understood
    // ("31/31/2021")"; at most MaxListed skipped rows are named, the rest counted.
    QString Text(int MaxListed = 10) const;
};
