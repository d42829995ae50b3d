// The CSV reader on arbitrary bytes, with the delimiter, quote and line break the first byte picks.
#include "util/CsvReader.h"

#include "FuzzEnvironment.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    static const char* const Delimiters[] = {";", ",", "\t", "|", "::"};
    static const char Quotes[] = {'"', '\'', '\0'};
    const std::uint8_t Pick = Data[0];
    TCSVReader Reader;
    Reader.CSVDelimiter = QString::fromLatin1(Delimiters[Pick % 5]);
    Reader.CSVQuoteChar = QChar(QLatin1Char(Quotes[(Pick / 5) % 3]));
    if (Pick & 0x80)
        Reader.CSVLineBreak = QStringLiteral("\n");
    const QString Text = TCSVReader::DecodeText(
        QByteArray(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1)));
    if (!Reader.LoadText(Text))
        return 0;
    for (int R = 0; R < Reader.CSVRowCount(); ++R)
        for (int C = 0; C <= Reader.CSVColCount(); ++C)
            (void)Reader.GetCSVCell(R, C);
    try {
        Reader.ParseCSVWith(QStringLiteral(","), QStringLiteral("\r\n"), u'"');
    } catch (const std::runtime_error&) {
        // "Wrong CSV Format": what the dialog shows
    }
    return 0;
}
