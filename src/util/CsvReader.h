#pragma once

#include <QString>
#include <functional>
#include <vector>

// Reads a delimited text file into a table of untrimmed text cells. One table at a time; the delimiter
// and quote character keep their values from one import to the next.
class TCSVReader {
  public:
    // False when the file does not exist or its text is malformed. Throws std::runtime_error with the
    // system's reason when the file exists but cannot be read.
    bool LoadCSV(const QString& FileName);
    // A file's text as LoadCSV decodes it, without parsing it; empty when the file does not exist. Throws
    // std::runtime_error with the system's reason when it exists but cannot be read.
    static QString ReadText(const QString& FileName);
    // Parses the loaded text again; throws std::runtime_error("Wrong CSV Format: row 7 has more cells
    // than the first row's 3 with "," between them" and the like on malformed text.
    void ParseCSVWith(const QString& Delimiter, const QString& LineBreak, QChar QuoteChar);
    // Loads text directly (tests, and text that is already in memory).
    bool LoadText(const QString& Text);
    // Why the last LoadCSV, LoadText or StreamText could not read the text; empty when it could.
    const QString& LastError() const { return fError; }
    // Reads Text row by row without keeping the rows, for files too large to hold as a table: the first
    // row stays (GetCSVCell(0, …)), each later row goes to Sink with its 1-based number after the first
    // and is dropped. Sink returns false to stop. False when the text is malformed.
    using TRowSink = std::function<bool(int Row, const std::vector<QString>& Cells)>;
    bool StreamText(const QString& Text, const TRowSink& Sink);
    void ClearCSV();
    QString GetCSVCell(int Row, int Column) const;
    int CSVRowCount() const { return static_cast<int>(fData.size()); }
    // Every cell of the row is empty or blank (";;;" in a file).
    bool BlankRow(int Row) const;
    int CSVColCount() const { return fColCount; }

    QString CSVDelimiter = QStringLiteral(";");
    QChar CSVQuoteChar = u'"';
    QString CSVLineBreak = QStringLiteral("\r\n");
    const QString& CSVText() const { return fText; }

    // Text of a file's bytes: a byte-order mark selects UTF-8 or UTF-16; without one, valid UTF-8 is
    // read as such and anything else as Windows-1252. Line ends become CR LF, the last line's too.
    static QString DecodeText(const QByteArray& Bytes);
    // The text of a file's first Bytes, decoded as DecodeText would decode the whole: enough to
    // recognise what the file is without reading all of it. Throws std::runtime_error with the
    // system's reason when the file cannot be read.
    static QString ReadHead(const QString& FileName, qsizetype Bytes);
    // A file's text as DecodeText decodes it, handed to Block in pieces of whole lines (a quoted cell
    // with line breaks is never cut) from about BlockBytes of the file each, so that a large file is
    // never whole in memory. Block returns false to stop; so does this then. Throws
    // std::runtime_error with the system's reason when the file cannot be read.
    static bool ReadTextInBlocks(const QString& FileName, QChar Quote, qsizetype BlockBytes,
                                 const std::function<bool(const QString&)>& Block);

  private:
    void Parse();
    void ParseRow(QStringView Line, qsizetype& Start, qsizetype& End);

    QString fText;
    std::vector<std::vector<QString>> fData;
    const TRowSink* fSink = nullptr;
    int fColCount = 0;
    int fRowsSeen = 0; // of the parse running, for the error text
    QString fError;
};

// The delimiter (";", "," or a tab) that splits the first lines of Text into the same number of cells,
// the most cells where several do; empty when none splits the first line.
QString DetectDelimiter(const QString& Text);

// The one reader the import dialog and the import share.
TCSVReader& CSVReader();
