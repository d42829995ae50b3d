#pragma once

#include "import/CsvImport.h"

#include <QDate>
#include <QStringList>
#include <vector>

// A file layout the user assigned once: recognised by its first row (split with its delimiter) and the
// kind of import, it brings back the assignment, the "Ignore header" choice and the "Exchange:" text.
struct TCsvLayout {
    TGridKind Kind = TGridKind::Trades;
    QString Delimiter;
    QStringList FirstRow;
    TImportAssignment Assignment;
    QDate Remembered;
};

// The cells of a file's first line as the CSV reader splits it with Delimiter.
QStringList FirstRowCells(const QString& FirstLine, const QString& Delimiter);
// The first line of a text, without its line end.
QString FirstLineOf(const QString& Text);

class TCsvLayouts {
  public:
    std::vector<TCsvLayout> Items;

    // The layout whose first row equals the file's first line split with that layout's delimiter.
    const TCsvLayout* Match(TGridKind Kind, const QString& FirstLine) const;
    // Replaces a layout of the same kind, delimiter and first row.
    void Remember(const TCsvLayout& Layout);
    void Forget(TGridKind Kind, const QString& Delimiter, const QStringList& FirstRow);
};

// The layouts stored in config.xml's "CsvLayouts" section; none when the file holds none.
TCsvLayouts ReadCsvLayouts(const QString& ConfigFile);
// Replaces that section, every other setting left as it is. Throws std::runtime_error when the file
// cannot be written.
void WriteCsvLayouts(const QString& ConfigFile, const TCsvLayouts& Layouts);
