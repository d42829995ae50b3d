#include "cli/Cli.h"
#include "import/CsvImport.h"
#include "import/CsvLayouts.h"
#include "import/HeaderNames.h"
#include "import/exports/ExportImport.h"

#include <QFile>
#include <QFileInfo>
#include <limits>
#include <unistd.h>

int TCli::Import(const QStringList& Given) {
    // --map takes several FIELD=COLUMN after it, as its usage shows.
    QStringList Args;
    bool InMap = false;
    for (const QString& Arg : Given) {
        if (Arg.startsWith(QStringLiteral("--")))
            InMap = Arg == QStringLiteral("--map");
        else if (InMap && !Args.isEmpty() && Args.last() != QStringLiteral("--map"))
            Args << QStringLiteral("--map");
        Args << Arg;
    }
    const TArgs A =
        ParseArgs(Args,
                  {QStringLiteral("--kind"), QStringLiteral("--file"), QStringLiteral("--delimiter"),
                   QStringLiteral("--exchange"), QStringLiteral("--map"), QStringLiteral("--layout"),
                   QStringLiteral("--date-order")},
                  {QStringLiteral("--ignore-header")});
    if (Help(A,
             "import --file F [--date-order ymd|dmy]\n"
             "import --kind deposits|withdrawals|trades --file F [--delimiter D] [--ignore-header]\n"
             "       [--exchange NAME] [--map FIELD=COLUMN ... | --layout remembered]\n"
             "Without --kind, F must be an exchange's own export that this program knows (listed below);\n"
             "it is read as it is.\n"
             "Adds the rows of a CSV file to the ledger and saves it. Without --map the fields are found by\n"
             "the names in the file's first row, as the window's dialog finds them, else taken in column\n"
             "order; --map \"Buy / Sell\"=2 Pair=3 names fields and their 0-based columns. --layout "
             "remembered\n"
             "takes the assignment the window remembered for files with this first row. Without --delimiter\n"
             "the file's own (;, comma or tab) is found. Rows the ledger holds already are not added again;\n"
             "rows that make no sound entry are named, and then the exit status is 1.\n"
             "--date-order says how an export that lets its user choose (Bitfinex) writes dates like\n"
             "15-06-21: ymd (year first) or dmy (day first); it is needed only when no date of the file\n"
             "tells, and then the import is refused without it.\n")) {
        fOut << "Exports known:\n";
        for (const TExportFormat& F : ExportFormats())
            fOut << "  " << F.Name << '\n';
        return 0;
    }
    NoWords(A, "import");
    if (!A.Has(QStringLiteral("--kind")))
        return ImportExport(A);
    const QString KindText = A.Value(QStringLiteral("--kind"));
    const TGridKind Kind = KindText == QStringLiteral("deposits")      ? TGridKind::Deposits
                           : KindText == QStringLiteral("withdrawals") ? TGridKind::Withdrawals
                           : KindText == QStringLiteral("trades")      ? TGridKind::Trades
                                                                       : TGridKind::All;
    if (Kind == TGridKind::All)
        throw TCliError(QStringLiteral("--kind must be deposits, withdrawals or trades"));
    const QString File = A.Value(QStringLiteral("--file"));
    if (File.isEmpty())
        throw TCliError(QStringLiteral("--file is missing"));
    const QString LayoutText = A.Value(QStringLiteral("--layout"));
    const bool Remembered = A.Has(QStringLiteral("--layout"));
    if (Remembered && LayoutText != QStringLiteral("remembered"))
        throw TCliError(QStringLiteral("--layout must be remembered"));
    if (Remembered && A.Values.count(QStringLiteral("--map")) > 0)
        throw TCliError(QStringLiteral("--layout remembered and --map do not go together"));
    TImportAssignment Assignment;
    Assignment.IgnoreHeader = A.Has(QStringLiteral("--ignore-header"));
    Assignment.ExchangeText = A.Value(QStringLiteral("--exchange"));
    const QStringList Fields = ImportFields(Kind);
    if (A.Values.count(QStringLiteral("--map")) == 0) {
        for (int I = 0; I < Fields.size(); ++I)
            Assignment.AssignedFields.insert(Fields[I], I);
    }
    for (auto [It, End] = A.Values.equal_range(QStringLiteral("--map")); It != End; ++It) {
        const qsizetype Eq = It->second.lastIndexOf(u'=');
        bool Ok = false;
        const QString Field = It->second.left(Eq);
        const int Column = Eq > 0 ? It->second.mid(Eq + 1).toInt(&Ok) : -1;
        if (!Ok || Column < 0 || !Fields.contains(Field))
            throw TCliError(QStringLiteral("--map %1: expected FIELD=COLUMN with FIELD one of %2")
                                .arg(It->second, Fields.join(QStringLiteral(", "))));
        Assignment.AssignedFields.insert(Field, Column);
    }
    TakeLock();
    LoadSettings();
    LoadLedger();
    TCSVReader& Reader = CSVReader();
    const bool DelimiterGiven = A.Has(QStringLiteral("--delimiter"));
    Reader.CSVDelimiter = A.Value(QStringLiteral("--delimiter"), QStringLiteral(";"));
    if (Reader.CSVDelimiter.isEmpty())
        throw TCliError(QStringLiteral("--delimiter must not be empty"));
    if (!QFile::exists(File))
        throw TCliError(QStringLiteral("Cannot read %1: no such file").arg(File));
    if (!Reader.LoadCSV(File))
        throw TCliError(QStringLiteral("%1: %2").arg(File, Reader.LastError()));
    if (!DelimiterGiven && !Remembered) {
        const QString Detected = DetectDelimiter(Reader.CSVText());
        if (!Detected.isEmpty() && Detected != Reader.CSVDelimiter)
            Reader.ParseCSVWith(Detected, Reader.CSVLineBreak, Reader.CSVQuoteChar);
    }
    if (!Remembered && A.Values.count(QStringLiteral("--map")) == 0) {
        // A first row that names the fields assigns them, as in the window's dialog.
        QStringList Header;
        for (int C = 0; C < Reader.CSVColCount(); ++C)
            Header << Reader.GetCSVCell(0, C);
        if (const QHash<QString, int> ByName = AssignByHeader(Header, Fields); !ByName.isEmpty()) {
            Assignment.AssignedFields = ByName;
            Assignment.IgnoreHeader = true;
        }
    }
    if (Remembered) {
        // The layout the window remembered for files whose first row is this one.
        const TCsvLayouts Layouts = ReadCsvLayouts(ConfigPath());
        const TCsvLayout* Layout = Layouts.Match(Kind, FirstLineOf(Reader.CSVText()));
        if (!Layout)
            throw TCliError(QStringLiteral("No remembered layout matches the first row of %1").arg(File));
        if (Layout->Delimiter != Reader.CSVDelimiter)
            Reader.ParseCSVWith(Layout->Delimiter, Reader.CSVLineBreak, Reader.CSVQuoteChar);
        Assignment = Layout->Assignment;
    }
    TImportProgress Progress;
    if (isatty(STDERR_FILENO))
        Progress.Report = [this](int Done, int Total) {
            fErr << "\rImporting rows, " << Done << " of " << Total;
            fErr.flush();
        };
    const TImportSummary Summary = ImportCSVRows(fLedger, Reader, Kind, Assignment, {}, Progress);
    if (Progress.Report)
        fErr << '\n';
    if (Summary.Added > 0)
        fSession.SaveLedger();
    // Every skipped row is named; a script sees from the exit status that some rows made no entry.
    fOut << Summary.Text(std::numeric_limits<int>::max()) << '\n';
    return Summary.Skipped.empty() ? 0 : 1;
}

int TCli::ImportExport(const TArgs& A) {
    const QString File = A.Value(QStringLiteral("--file"));
    if (File.isEmpty())
        throw TCliError(QStringLiteral("--file is missing"));
    if (A.Values.count(QStringLiteral("--map")) > 0 || A.Has(QStringLiteral("--layout")))
        throw TCliError(QStringLiteral("--map and --layout assign columns of a --kind of import"));
    if (!QFile::exists(File))
        throw TCliError(QStringLiteral("Cannot read %1: no such file").arg(File));
    TRecognisedExport Export = RecogniseExportFile(File);
    if (A.Has(QStringLiteral("--date-order"))) {
        const QString Order = A.Value(QStringLiteral("--date-order"));
        if (Order != QStringLiteral("ymd") && Order != QStringLiteral("dmy"))
            throw TCliError(QStringLiteral("--date-order must be ymd or dmy"));
        Export.DateOrder = Order == QStringLiteral("ymd") ? TDateOrder::YearFirst : TDateOrder::DayFirst;
    }
    if (!Export.Format)
        throw TCliError(
            QStringLiteral("%1 is not an exchange export this program knows; give --kind and --map "
                           "to assign its columns")
                .arg(File));
    TakeLock();
    LoadSettings();
    LoadLedger();
    TImportProgress Progress;
    if (isatty(STDERR_FILENO))
        Progress.Report = [this](int Done, int Total) {
            fErr << "\rReading rows, " << Done << " of " << Total;
            fErr.flush();
        };
    QString Problem;
    TConvertedExport Converted = ConvertExportFile(File, Export, Problem, Progress);
    if (Progress.Report)
        fErr << '\n';
    if (!Problem.isEmpty())
        throw TCliError(QStringLiteral("%1: %2").arg(File, Problem));
    if (Converted.DateOrderNeeded)
        throw TCliError(QStringLiteral("%1: %2 Say it with --date-order dmy (day first) or --date-order ymd "
                                       "(year first); nothing was imported.")
                            .arg(File, DateOrderQuestion(Converted.DateExample)));
    fOut << Export.Format->Name << ": " << Converted.Rows << ' ' << Export.Format->Things << '\n';
    const TImportSummary Summary = AddExportEntries(fLedger, std::move(Converted));
    if (Summary.Added > 0)
        fSession.SaveLedger();
    // What the export calls income counts as income in reports, as the Kind column shows it.
    if (Summary.Added > 0 && !Summary.Income.empty()) {
        TIncomeBook Book(fDataPath + IncomeFileName);
        if (const QString Unread = Book.Load(fLedger.DatabaseId); !Unread.isEmpty())
            fErr << Unread << "; it is set aside\n";
        if (const QString Error = Book.Mark(fLedger.TradesList, Summary.Income); !Error.isEmpty())
            fErr << Error << "; the rewards of this file are not marked as income\n";
    }
    fOut << Summary.Text(std::numeric_limits<int>::max()) << '\n';
    return Summary.Skipped.empty() ? 0 : 1;
}
