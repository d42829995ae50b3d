#pragma once

#include "core/Ledger.h"
#include "import/CsvImport.h"
#include "import/exports/ExportFormat.h"

#include <vector>

// Every export the program recognises.
const std::vector<TExportFormat>& ExportFormats();

// A known export found in a file's text: its format, the 0-based line of its header (some exports
// put lines of text before it) and the delimiter of that header.
struct TRecognisedExport {
    const TExportFormat* Format = nullptr;
    int HeaderLine = 0;
    QString Delimiter;
    // How its dates are written, when the format leaves it open and the user said it; Undecided: the
    // file's dates decide.
    TDateOrder DateOrder = TDateOrder::Undecided;
};
// Looks at the first 20 lines for a known header (a byte-order mark, case and blanks around cells
// ignored); Format is null when none is known.
TRecognisedExport RecogniseExport(const QString& Text);
// The same for a file, from its first lines. Throws std::runtime_error with the system's reason when
// the file cannot be read.
TRecognisedExport RecogniseExportFile(const QString& FileName);

// The rows of a recognised export as entries, not yet added, and the rows that made none.
struct TConvertedExport {
    std::vector<std::unique_ptr<TTradeData>> Entries;
    std::vector<TSkippedRow> Skipped;
    std::vector<std::pair<QString, int>> LeftAlone;
    TIncomeList Income; // the entries the export calls income
    int Rows = 0;
    bool Cancelled = false;
    // The file's dates read both day first and year first, and none of them tells which: nothing was
    // converted; the order is to be asked (DateExample is one such date).
    bool DateOrderNeeded = false;
    QString DateExample;
};
// The question to put when DateOrderNeeded: "The dates of this file can be read day first or year
// first: is 15-06-21 15 June 2021 or 21 June 2015?"
QString DateOrderQuestion(const QString& Example);
// The two readings of Example, for the answers: "15 June 2021" (day first) and "21 June 2015".
QString DateReading(const QString& Example, TDateOrder Order);

// Reads Text from the export's header on; MaxRows (when not negative) stops after that many rows, for
// a preview. A text that cannot be read as a table gives no rows and Problem says why.
TConvertedExport ConvertExport(const QString& Text, const TRecognisedExport& Export, QString& Problem,
                               int MaxRows = -1, const TImportProgress& Progress = {});

// The same, read from the file piece by piece, so that its text is never whole in memory. Throws
// std::runtime_error with the system's reason when the file cannot be read.
TConvertedExport ConvertExportFile(const QString& FileName, const TRecognisedExport& Export, QString& Problem,
                                   const TImportProgress& Progress = {}, qsizetype BlockBytes = 1 << 20);

// Adds what the ledger does not hold yet; the summary counts the rest.
TImportSummary AddExportEntries(TLedger& Ledger, TConvertedExport Converted);
