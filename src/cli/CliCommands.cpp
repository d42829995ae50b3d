#include "cli/CliCommands.h"

#include "core/LedgerFile.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "import/CsvImport.h"
#include "import/CsvLayouts.h"
#include "import/exports/ExportImport.h"
#include "market/PriceService.h"
#include "net/ServiceURLs.h"
#include "reports/ReportWriter.h"
#include "runtime/AppPaths.h"
#include "runtime/BackgroundWork.h"
#include "runtime/DataLock.h"
#include "runtime/Logger.h"
#include "session/PriceSettings.h"
#include "settings/SettingsSchema.h"
#include "util/GeneralHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace {

struct TCliError : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit TCliError(const QString& Text) : std::runtime_error(Text.toStdString()) {}
};

class TCliHost : public TAppHost {
  public:
    void ProcessMessages() override { QCoreApplication::processEvents(); }
};

// Options of one command: --name value pairs (repeatable), --flags and plain words.
struct TArgs {
    QStringList Words;
    std::multimap<QString, QString> Values;
    QStringList Flags;
    bool Has(const QString& Name) const { return Values.count(Name) > 0 || Flags.contains(Name); }
    QString Value(const QString& Name, const QString& Default = QString()) const {
        const auto It = Values.find(Name);
        return It == Values.end() ? Default : It->second;
    }
};

TArgs ParseArgs(const QStringList& Args, const QStringList& ValueOptions, const QStringList& FlagOptions) {
    TArgs Out;
    for (qsizetype I = 0; I < Args.size(); ++I) {
        const QString& A = Args[I];
        if (A == QStringLiteral("-h")) {
            Out.Flags << QStringLiteral("--help");
        } else if (!A.startsWith(QStringLiteral("--"))) {
            Out.Words << A;
        } else if (ValueOptions.contains(A)) {
            if (I + 1 >= Args.size())
                throw TCliError(QStringLiteral("%1 needs a value").arg(A));
            Out.Values.emplace(A, Args[++I]);
        } else if (FlagOptions.contains(A) || A == QStringLiteral("--help")) {
            Out.Flags << A;
        } else {
            throw TCliError(QStringLiteral("Unknown option %1").arg(A));
        }
    }
    return Out;
}

// Exactly Decimals decimals with ".": sums of money to the cent, of BTC to the satoshi.
QString CliFixed(TExtended Value, int Decimals) {
    char Buf[128];
    const auto [Ptr, Ec] = std::to_chars(Buf, Buf + sizeof(Buf), Value, std::chars_format::fixed, Decimals);
    return Ec == std::errc() ? QString::fromLatin1(Buf, Ptr - Buf) : QString();
}

// Up to 18 significant digits with "." and no trailing zeros.
QString CliNumber(TExtended Value) {
    if (Value == 0 || !std::isfinite(Value))
        return std::isfinite(Value) ? QStringLiteral("0") : QStringLiteral("nan");
    const int Exponent = static_cast<int>(std::floor(std::log10(std::fabs(Value))));
    const int Decimals = std::clamp(17 - Exponent, 0, 60);
    char Buf[128];
    const auto [Ptr, Ec] = std::to_chars(Buf, Buf + sizeof(Buf), Value, std::chars_format::fixed, Decimals);
    QString Text = Ec == std::errc() ? QString::fromLatin1(Buf, Ptr - Buf) : QStringLiteral("0");
    if (Text.contains(u'.')) {
        while (Text.endsWith(u'0'))
            Text.chop(1);
        if (Text.endsWith(u'.'))
            Text.chop(1);
    }
    return Text;
}

QString CsvText(const QString& S) {
    if (!S.contains(u';') && !S.contains(u'"') && !S.contains(u'\n') && !S.contains(u'\r'))
        return S;
    QString Quoted = S;
    Quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + Quoted + u'"';
}

QString CliDate(TDateTime Value) {
    return QDateTimeFromDateTime(Value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString EntryKind(const TTradeData& E) {
    if (E.IsDeposit)
        return QStringLiteral("Deposit");
    if (E.IsWithdrawal)
        return QStringLiteral("Withdrawal");
    return E.IsBuyer ? QStringLiteral("Buy") : QStringLiteral("Sell");
}

QString ReadSecret(const QString& Source) {
    QFile File;
    if (Source == QStringLiteral("-")) {
        if (!File.open(stdin, QIODevice::ReadOnly))
            throw TCliError(QStringLiteral("Cannot read standard input"));
    } else {
        File.setFileName(Source);
        if (!File.open(QIODevice::ReadOnly))
            throw TCliError(QStringLiteral("Cannot read %1: %2").arg(Source, File.errorString()));
    }
    QString Text = QString::fromUtf8(File.readAll());
    while (Text.endsWith(u'\n') || Text.endsWith(u'\r'))
        Text.chop(1);
    return Text;
}

int ExchangeIndex(const QString& Name) {
    for (int I = 0; I < ExchangeCount; ++I)
        if (ExchangeInfos()[I].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return I;
    QStringList Names;
    for (const TExchangeInfo& Info : ExchangeInfos())
        Names << Info.Name;
    throw TCliError(
        QStringLiteral("Unknown exchange %1 (one of %2)").arg(Name, Names.join(QStringLiteral(", "))));
}

QDate ParseDay(const QString& Text) {
    const QDate D = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    if (!D.isValid())
        throw TCliError(QStringLiteral("Not a date (YYYY-MM-DD): %1").arg(Text));
    return D;
}

const char* const kUsage =
    "Usage: tallyvane-cli [--data DIR] [--wait SECONDS] COMMAND [OPTIONS]\n"
    "       tallyvane-cli --version | --help | -h\n"
    "Commands:\n"
    "  list [--kind trades|deposits|withdrawals|all]\n"
    "  holdings\n"
    "  import --file F\n"
    "  import --kind deposits|withdrawals|trades --file F [--delimiter D] [--ignore-header]\n"
    "         [--exchange NAME] [--map FIELD=COLUMN ... | --layout remembered]\n"
    "  report --mode gains|trades --order fifo|lifo|hifo [--tax-free-months N] [--from YYYY-MM-DD]\n"
    "         [--to YYYY-MM-DD] [--transfers pair|none] --out FILE\n"
    "  transfers\n"
    "  exchange NAME [--pairs P] [--api-key K] [--secret-file F|-] [--extra1 V] [--extra2-file F|-]\n"
    "         [--enable|--disable] [--base-url URL]\n"
    "  price-service [--source public|cryptocompare] [--url URL] [--api-key-file F|-]\n"
    "  sync [EXCHANGE ...]\n"
    "Run a command with --help for its description.\n";

class TCli {
  public:
    TCli(QTextStream& Out, QTextStream& Err, QString DataPath, int WaitMs)
        : fOut(Out), fErr(Err), fDataPath(std::move(DataPath)), fWaitMs(WaitMs) {}

    int Run(const QString& Command, const QStringList& Args);

  private:
    QString LedgerPath() const { return fDataPath + LedgerFileName; }
    QString ConfigPath() const { return fDataPath + ConfigFileName; }
    void TakeLock() {
        fLock = std::make_unique<TDataLock>(fDataPath);
        if (!fLock->Acquire(fWaitMs))
            throw TCliError(fLock->Error());
    }
    void LoadLedger() {
        const TLoadStatus Status = fStore.LoadTradesFromFile(LedgerPath());
        if (Status == TLoadStatus::NewerFormat)
            throw TCliError(QStringLiteral(
                "The ledger was written by a newer version of Tallyvane; it is left as it is"));
        if (Status == TLoadStatus::Unreadable)
            throw TCliError(fStore.LoadError());
    }
    // The desktop keyring, asked only when the settings are read.
    TSecretStore& Keyring() {
        if (!fKeyring)
            fKeyring = std::make_unique<TKeyring>();
        return *fKeyring;
    }
    // Secrets cannot be changed while they sit in a keyring that does not answer.
    void RefuseSecretsWhenUnavailable(const TSettings& S) {
        if (S.SecretPlace == TSecretPlace::Unavailable)
            throw TCliError(
                QStringLiteral("The secrets are in the desktop keyring, which does not answer; they "
                               "cannot be changed now"));
    }
    TSettings LoadSettings() {
        TSettings S = ReadStoredSettings(ConfigPath(), &Keyring());
        SetFIATCurrency(S.FIAT);
        for (int I = 0; I < ExchangeCount; ++I)
            if (!S.Exchanges[I].BaseURL.isEmpty())
                ServiceURLs().SetExchangeURL(I, S.Exchanges[I].BaseURL);
        return S;
    }
    // Reading while the window runs shows what it saved; it saves a change within a few seconds.
    void SayWhenWindowOpen() {
        if (const qint64 Pid = TDataLock::Holder(fDataPath); Pid > 0)
            fErr << "Tallyvane is open (pid " << Pid
                 << "): this is what it has saved; it saves changes within a few seconds\n";
    }
    // The transfers the user paired or ruled out by hand; a file that cannot be read counts as none.
    TTransferChoices LoadTransferChoices() {
        TTransferChoices Choices;
        QString Error;
        if (!TTransferFile(fDataPath + TransferFileName).Load(fLedger.DatabaseId, Choices, Error))
            fErr << Error << "; transfers are paired by the automatic rule only\n";
        return Choices;
    }
    // A word the command does not take is a mistake to say, not to pass over.
    static void NoWords(const TArgs& A, const char* Command) {
        if (!A.Words.isEmpty())
            throw TCliError(QStringLiteral("%1 takes no argument \u201c%2\u201d")
                                .arg(QString::fromLatin1(Command), A.Words.join(u' ')));
    }
    bool Help(const TArgs& A, const char* Text) {
        if (!A.Flags.contains(QStringLiteral("--help")))
            return false;
        fOut << Text;
        return true;
    }

    int List(const QStringList& Args);
    int Holdings(const QStringList& Args);
    int Import(const QStringList& Args);
    int ImportExport(const TArgs& A);
    int Report(const QStringList& Args);
    int Transfers(const QStringList& Args);
    int Exchange(const QStringList& Args);
    int PriceService(const QStringList& Args);
    int Sync(const QStringList& Args);

    QTextStream& fOut;
    QTextStream& fErr;
    QString fDataPath;
    int fWaitMs;
    TCliHost fHost;
    TLedger fLedger{fHost};
    TLedgerStore fStore{fLedger};
    std::unique_ptr<TDataLock> fLock;
    std::unique_ptr<TSecretStore> fKeyring;
};

int TCli::Run(const QString& Command, const QStringList& Args) {
    if (Command == QStringLiteral("list"))
        return List(Args);
    if (Command == QStringLiteral("holdings"))
        return Holdings(Args);
    if (Command == QStringLiteral("import"))
        return Import(Args);
    if (Command == QStringLiteral("report"))
        return Report(Args);
    if (Command == QStringLiteral("transfers"))
        return Transfers(Args);
    if (Command == QStringLiteral("exchange"))
        return Exchange(Args);
    if (Command == QStringLiteral("price-service"))
        return PriceService(Args);
    if (Command == QStringLiteral("sync"))
        return Sync(Args);
    throw TCliError(QStringLiteral("Unknown command %1\n%2").arg(Command, QString::fromUtf8(kUsage)));
}

int TCli::List(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {QStringLiteral("--kind")}, {});
    if (Help(A, "list [--kind trades|deposits|withdrawals|all]\n"
                "Prints the ledger as semicolon-separated text, in ledger (date) order.\n"))
        return 0;
    NoWords(A, "list");
    const QString Kind = A.Value(QStringLiteral("--kind"), QStringLiteral("all"));
    if (!QStringList{QStringLiteral("trades"), QStringLiteral("deposits"), QStringLiteral("withdrawals"),
                     QStringLiteral("all")}
             .contains(Kind))
        throw TCliError(QStringLiteral("--kind must be trades, deposits, withdrawals or all"));
    SayWhenWindowOpen();
    LoadLedger();
    fOut << "ID;Date;Kind;Exchange;SymbolLeft;SymbolRight;Qty;Price;CommissionQty;CommissionSymbol;OrderId;"
            "Comment;"
            "Timestamp\n";
    fLedger.TradesList.ForEach([&](int, const TTradeData* E) {
        const bool Trade = !E->IsDeposit && !E->IsWithdrawal;
        if ((Kind == QStringLiteral("trades") && !Trade) ||
            (Kind == QStringLiteral("deposits") && !E->IsDeposit) ||
            (Kind == QStringLiteral("withdrawals") && !E->IsWithdrawal))
            return;
        fOut << E->ID << ';' << CliDate(E->Date) << ';' << EntryKind(*E) << ';' << CsvText(E->Exchange) << ';'
             << CsvText(E->SymbolLeft) << ';' << CsvText(E->SymbolRight) << ';' << CliNumber(E->Qty) << ';'
             << CliNumber(E->Price) << ';' << CliNumber(E->CommissionQty) << ';'
             << CsvText(E->CommissionSymbol) << ';' << CsvText(E->OrderId) << ';' << CsvText(E->Comment)
             << ';' << E->Timestamp << '\n';
    });
    return 0;
}

int TCli::Holdings(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {}, {QStringLiteral("--value")});
    if (Help(A, "holdings [--value]\n"
                "Prints the stored holdings, sorted by symbol. --value adds today's price in the FIAT\n"
                "currency and each holding's value in it and in BTC, then a line of totals; a price that\n"
                "could not be had leaves its cells empty, is named, and makes the exit status 2.\n"))
        return 0;
    NoWords(A, "holdings");
    SayWhenWindowOpen();
    const bool Value = A.Has(QStringLiteral("--value"));
    const TSettings S = Value ? LoadSettings() : TSettings();
    LoadLedger();
    std::vector<const TCoinStatus*> Coins;
    for (const auto& C : fLedger.FundsList)
        Coins.push_back(C.get());
    std::sort(Coins.begin(), Coins.end(),
              [](const TCoinStatus* X, const TCoinStatus* Y) { return X->Sym < Y->Sym; });
    if (!Value) {
        fOut << "Symbol;Qty\n";
        for (const TCoinStatus* C : Coins)
            fOut << CsvText(C->Sym) << ';' << CliNumber(C->Qty) << '\n';
        return 0;
    }
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TPriceService Prices(Logger, Work);
    ApplyPriceSettings(Prices, S);
    TRESTConnection Connection;
    Prices.PreparePriceRequest(Connection, QStringLiteral("data/price"));
    fOut << "Symbol;Qty;PriceFIAT;ValueFIAT;ValueBTC\n";
    TExtended TotalFIAT = 0, TotalBTC = 0;
    QStringList Unpriced;
    for (const TCoinStatus* C : Coins) {
        TExtended PriceFIAT = 0, PriceBTC = 0;
        if (C->Qty != 0)
            Prices.GetCurrentPrices(Connection, C->Sym, PriceFIAT, PriceBTC);
        // A price nobody could give is an empty cell, never a 0, and the totals leave the coin out.
        if (C->Qty != 0 && (PriceFIAT <= 0 || PriceBTC <= 0))
            Unpriced << C->Sym;
        fOut << CsvText(C->Sym) << ';' << CliNumber(C->Qty) << ';'
             << (PriceFIAT > 0 ? CliNumber(PriceFIAT) : QString()) << ';'
             << (PriceFIAT > 0 ? CliFixed(C->Qty * PriceFIAT, 2) : QString()) << ';'
             << (PriceBTC > 0 ? CliFixed(C->Qty * PriceBTC, 8) : QString()) << '\n';
        if (PriceFIAT > 0)
            TotalFIAT += C->Qty * PriceFIAT;
        if (PriceBTC > 0)
            TotalBTC += C->Qty * PriceBTC;
    }
    fOut << "Total;;;" << CliFixed(TotalFIAT, 2) << ';' << CliFixed(TotalBTC, 8) << '\n';
    if (Unpriced.isEmpty())
        return 0;
    fErr << "No current price for " << Unpriced.join(QStringLiteral(", ")) << "; the totals leave "
         << (Unpriced.size() == 1 ? "it" : "them") << " out\n";
    return 2;
}

int TCli::Import(const QStringList& Args) {
    const TArgs A =
        ParseArgs(Args,
                  {QStringLiteral("--kind"), QStringLiteral("--file"), QStringLiteral("--delimiter"),
                   QStringLiteral("--exchange"), QStringLiteral("--map"), QStringLiteral("--layout")},
                  {QStringLiteral("--ignore-header")});
    if (Help(
            A,
            "import --file F\n"
            "import --kind deposits|withdrawals|trades --file F [--delimiter D] [--ignore-header]\n"
            "       [--exchange NAME] [--map FIELD=COLUMN ... | --layout remembered]\n"
            "Without --kind, F must be an exchange's own export that this program knows (Binance trade\n"
            "history, Kraken trades and ledgers, Bittrex order history); it is read as it is.\n"
            "Adds the rows of a CSV file to the ledger and saves it. Without --map the fields are taken in\n"
            "column order; --map \"Buy / Sell\"=2 names a field and its 0-based column. --layout remembered\n"
            "takes the assignment the window remembered for files with this first row. Without --delimiter\n"
            "the file's own (;, comma or tab) is found. Rows the ledger holds already are not added again;\n"
            "rows that make no sound entry are named, and then the exit status is 1.\n"))
        return 0;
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
        throw TCliError(QStringLiteral("%1: Wrong CSV Format").arg(File));
    if (!DelimiterGiven && !Remembered) {
        const QString Detected = DetectDelimiter(Reader.CSVText());
        if (!Detected.isEmpty() && Detected != Reader.CSVDelimiter)
            Reader.ParseCSVWith(Detected, Reader.CSVLineBreak, Reader.CSVQuoteChar);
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
        fStore.SaveTradesToFile(LedgerPath());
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
    const TRecognisedExport Export = RecogniseExportFile(File);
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
    fOut << Export.Format->Name << ": " << Converted.Rows << ' ' << Export.Format->Things << '\n';
    const TImportSummary Summary = AddExportEntries(fLedger, std::move(Converted));
    if (Summary.Added > 0)
        fStore.SaveTradesToFile(LedgerPath());
    fOut << Summary.Text(std::numeric_limits<int>::max()) << '\n';
    return Summary.Skipped.empty() ? 0 : 1;
}

int TCli::Report(const QStringList& Args) {
    const TArgs A =
        ParseArgs(Args,
                  {QStringLiteral("--mode"), QStringLiteral("--order"), QStringLiteral("--tax-free-months"),
                   QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--out"),
                   QStringLiteral("--transfers")},
                  {});
    if (Help(A,
             "report --mode gains|trades --order fifo|lifo|hifo [--tax-free-months N] [--from YYYY-MM-DD]\n"
             "       [--to YYYY-MM-DD] [--transfers pair|none] --out FILE\n"
             "Writes the capital-gains or gains-per-trade report, as the window does. hifo takes the\n"
             "dearest lot first. --transfers pair (the default) keeps coins moved between your own\n"
             "exchanges at their cost and date (see the transfers command); none counts a withdrawal as\n"
             "leaving your hands and a deposit as a new acquisition. When prices could not be had,\n"
             "the report is still written (their rows show 0.00), they are named, and the exit status\n"
             "is 2.\n"))
        return 0;
    NoWords(A, "report");
    TReportParams Params;
    const QString Mode = A.Value(QStringLiteral("--mode"));
    if (Mode != QStringLiteral("gains") && Mode != QStringLiteral("trades"))
        throw TCliError(QStringLiteral("--mode must be gains or trades"));
    Params.Mode = Mode == QStringLiteral("gains") ? 0 : 1;
    const QString Order = A.Value(QStringLiteral("--order"));
    const QStringList Orders{QStringLiteral("fifo"), QStringLiteral("lifo"), QStringLiteral("hifo")};
    if (!Orders.contains(Order))
        throw TCliError(QStringLiteral("--order must be fifo, lifo or hifo"));
    Params.Order = static_cast<int>(Orders.indexOf(Order)); // moFIFO, moLIFO, moHIFO
    const QString Transfers = A.Value(QStringLiteral("--transfers"), QStringLiteral("pair"));
    if (Transfers != QStringLiteral("pair") && Transfers != QStringLiteral("none"))
        throw TCliError(QStringLiteral("--transfers must be pair or none"));
    Params.Transfers = Transfers == QStringLiteral("pair");
    bool Ok = true;
    Params.TaxFreeMonths = A.Value(QStringLiteral("--tax-free-months"), QStringLiteral("12")).toInt(&Ok);
    if (!Ok || Params.TaxFreeMonths < 0)
        throw TCliError(QStringLiteral("--tax-free-months must be a whole number"));
    if (A.Has(QStringLiteral("--from")))
        Params.DateFrom = EncodeDateTime(ParseDay(A.Value(QStringLiteral("--from"))));
    if (A.Has(QStringLiteral("--to")))
        Params.DateTo = EncodeDateTime(ParseDay(A.Value(QStringLiteral("--to"))));
    const QString OutFile = A.Value(QStringLiteral("--out"));
    if (OutFile.isEmpty())
        throw TCliError(QStringLiteral("--out is missing"));
    // A mistyped folder is said, not made: the report would land where nobody looks.
    if (!QFileInfo(OutFile).absoluteDir().exists())
        throw TCliError(QStringLiteral("The folder of %1 does not exist").arg(OutFile));
    TakeLock();
    const TSettings S = LoadSettings();
    LoadLedger();
    if (Params.Transfers)
        Params.Choices = LoadTransferChoices();
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TPriceService Prices(Logger, Work);
    ApplyPriceSettings(Prices, S);
    Prices.UseStore(fDataPath + PriceStoreFileName);
    // On a terminal the price fetching shows its progress, as in the window.
    bool Shown = false;
    std::function<void(const QString&)> Status;
    if (isatty(STDERR_FILENO))
        Status = [this, &Shown](const QString& Text) {
            if (Text.isEmpty())
                return;
            fErr << '\r' << Text;
            fErr.flush();
            Shown = true;
        };
    const TReportSummary Summary = GenerateReport(fLedger, Prices, OutFile, Params, {}, {}, Status);
    if (Shown)
        fErr << '\n';
    if (!Summary.Written)
        throw TCliError(QStringLiteral("Cannot write %1").arg(OutFile));
    if (Summary.PrefetchRequests > 0)
        fErr << "Fetched the daily prices of " << Summary.PrefetchedDays << " days in "
             << Summary.PrefetchRequests << " requests\n";
    fOut << "Wrote " << Summary.Rows << " rows to " << OutFile << "; " << Summary.FailedLookups
         << " price look-ups failed\n";
    if (Summary.Transfers > 0)
        fOut << TransfersUsedText(Summary.Transfers) << '\n';
    // The report keeps its layout for its readers, but a price that could not be had is never silent.
    if (!Summary.Missing.Empty()) {
        fErr << Summary.Missing.Text() << '\n';
        return 2;
    }
    return 0;
}

int TCli::Transfers(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {}, {});
    if (Help(A, "transfers\n"
                "Lists the moves between your own exchanges that reports keep at cost: each withdrawal with\n"
                "the deposit it is paired with (auto: by the rule, manual: chosen in the window), then the\n"
                "withdrawals left unpaired.\n"))
        return 0;
    NoWords(A, "transfers");
    LoadSettings();
    LoadLedger();
    const TTradeList& List = fLedger.TradesList;
    const TTransfers Found = FindTransfers(List, LoadTransferChoices());
    fOut << "WithdrawalDate;DepositDate;Symbol;Withdrawn;Deposited;FromExchange;ToExchange;How\n";
    for (const TTransfer& T : Found.Pairs) {
        const TTradeData& W = *List[T.Withdrawal];
        const TTradeData& D = *List[T.Deposit];
        fOut << CliDate(W.Date) << ';' << CliDate(D.Date) << ';' << CsvText(W.SymbolLeft) << ';'
             << CliNumber(W.Qty) << ';' << CliNumber(D.Qty) << ';' << CsvText(W.Exchange) << ';'
             << CsvText(D.Exchange) << ';' << (T.Manual ? "manual" : "auto") << '\n';
    }
    fOut << "Unpaired withdrawals\n";
    fOut << "WithdrawalDate;Symbol;Withdrawn;Exchange\n";
    for (const int Index : Found.UnpairedWithdrawals) {
        const TTradeData& W = *List[Index];
        fOut << CliDate(W.Date) << ';' << CsvText(W.SymbolLeft) << ';' << CliNumber(W.Qty) << ';'
             << CsvText(W.Exchange) << '\n';
    }
    return 0;
}

int TCli::Exchange(const QStringList& Args) {
    const TArgs A =
        ParseArgs(Args,
                  {QStringLiteral("--pairs"), QStringLiteral("--api-key"), QStringLiteral("--secret-file"),
                   QStringLiteral("--extra1"), QStringLiteral("--extra2-file"), QStringLiteral("--base-url"),
                   QStringLiteral("--api")},
                  {QStringLiteral("--enable"), QStringLiteral("--disable")});
    if (Help(A,
             "exchange NAME [--pairs P] [--api-key K] [--secret-file F|-] [--extra1 V] [--extra2-file F|-]\n"
             "         [--enable|--disable] [--base-url URL] [--api current|legacy]\n"
             "Configures one exchange in config.xml; secrets come from a file or standard input (-).\n"
             "--api chooses the API of Bitfinex, Bitstamp, KuCoin and Poloniex; --extra1 is the first extra\n"
             "field of the chosen API (KuCoin's current API: the passphrase).\n"
             "Without options it shows the exchange's settings, secrets masked.\n"))
        return 0;
    if (A.Words.size() != 1)
        throw TCliError(QStringLiteral("exchange needs one exchange name"));
    const int Index = ExchangeIndex(A.Words[0]);
    if (A.Has(QStringLiteral("--enable")) && A.Has(QStringLiteral("--disable")))
        throw TCliError(QStringLiteral("--enable and --disable exclude each other"));
    const TExchangeInfo& Info = ExchangeInfos()[Index];
    if (A.Has(QStringLiteral("--api"))) {
        const QString Api = A.Value(QStringLiteral("--api"));
        if (Api != QStringLiteral("current") && Api != QStringLiteral("legacy"))
            throw TCliError(QStringLiteral("--api must be current or legacy"));
        if (!HasAPIChoice(Index))
            throw TCliError(QStringLiteral("%1 has one API only").arg(Info.Name));
    }
    const bool Changes = !A.Values.empty() || !A.Flags.isEmpty();
    if (Changes)
        TakeLock();
    TSettings S = ReadStoredSettings(ConfigPath(), &Keyring());
    TExchangeSettings& E = S.Exchanges[Index];
    if (A.Has(QStringLiteral("--api-key")) || A.Has(QStringLiteral("--secret-file")) ||
        A.Has(QStringLiteral("--extra1")) || A.Has(QStringLiteral("--extra2-file")))
        RefuseSecretsWhenUnavailable(S);
    if (!Changes) {
        auto Masked = [](const QString& V) {
            return V.isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("****");
        };
        TExchangeData Data([] {}, Index);
        ApplyExchangeSettings(E, Data);
        const TExchangeForm Form = Data.Form();
        fOut << "Exchange: " << Info.Name << '\n';
        if (S.SecretPlace == TSecretPlace::Unavailable)
            fOut << SecretPlaceText(S.SecretPlace) << '\n';
        if (HasAPIChoice(Index))
            fOut << "API: " << ExchangeAPIName(E.API) << '\n';
        if (!Form.Info.isEmpty())
            fOut << Form.Info << '\n';
        fOut << "Enabled: " << (E.Enabled ? "yes" : "no") << '\n'
             << "Pairs: " << E.Pairs << '\n'
             << "API key: " << Masked(E.APIKey) << '\n'
             << "Secret key: " << Masked(E.SecretKey) << '\n';
        for (int F = efExtra1; F < ExchangeFieldCount; ++F)
            if (!Form.Label(F).isEmpty())
                fOut << Form.Label(F) << ' ' << Masked(Data.Field(F)) << '\n';
        fOut << "Base URL: "
             << (E.BaseURL.isEmpty() ? TServiceURLs::DefaultExchangeURL(Index, E.API) : E.BaseURL) << '\n'
             << "Has its information: " << (Data.HasInfo() ? "yes" : "no") << '\n';
        return 0;
    }
    if (A.Has(QStringLiteral("--api")))
        E.API = ExchangeAPIFromName(A.Value(QStringLiteral("--api")));
    if (A.Has(QStringLiteral("--pairs")))
        E.Pairs = A.Value(QStringLiteral("--pairs"));
    if (A.Has(QStringLiteral("--api-key")))
        E.APIKey = A.Value(QStringLiteral("--api-key"));
    if (A.Has(QStringLiteral("--secret-file")))
        E.SecretKey = ReadSecret(A.Value(QStringLiteral("--secret-file")));
    if (A.Has(QStringLiteral("--extra1"))) {
        // The first extra field of the chosen API: a passphrase where the API takes one.
        QString& Field = ExchangeForm(Index, E.API).NeedPassphrase ? E.Passphrase : E.ExtraField1;
        Field = A.Value(QStringLiteral("--extra1"));
    }
    if (A.Has(QStringLiteral("--extra2-file")))
        E.ExtraField2 = ReadSecret(A.Value(QStringLiteral("--extra2-file")));
    if (A.Has(QStringLiteral("--enable")))
        E.Enabled = true;
    if (A.Has(QStringLiteral("--disable")))
        E.Enabled = false;
    if (A.Has(QStringLiteral("--base-url")))
        E.BaseURL = A.Value(QStringLiteral("--base-url")).trimmed();
    QDir().mkpath(fDataPath);
    WriteExchangeSettings(ConfigPath(), Index, E, {&Keyring(), S.SecretPlace});
    fOut << Info.Name << " saved\n";
    return 0;
}

int TCli::PriceService(const QStringList& Args) {
    const TArgs A = ParseArgs(
        Args, {QStringLiteral("--url"), QStringLiteral("--api-key-file"), QStringLiteral("--source")}, {});
    if (Help(A, "price-service [--source public|cryptocompare] [--url URL] [--api-key-file F|-]\n"
                "Sets or shows where prices come from: the public market data and reference rates, which\n"
                "need no key, or the price service with its address and API key.\n"))
        return 0;
    NoWords(A, "price-service");
    TSettings S = ReadStoredSettings(ConfigPath(), &Keyring());
    if (A.Values.empty()) {
        fOut << "Source: " << S.PriceSource << '\n'
             << "URL: "
             << (S.PriceServiceURL.isEmpty() ? TServiceURLs::DefaultPriceServiceURL() : S.PriceServiceURL)
             << '\n'
             << "API key: " << (S.PriceServiceAPIKey.isEmpty() ? "(not set)" : "****") << '\n';
        return 0;
    }
    const QString Source = A.Value(QStringLiteral("--source"));
    if (A.Has(QStringLiteral("--source")) && Source != PublicPriceSourceName && Source != PaidPriceSourceName)
        throw TCliError(QStringLiteral("--source must be public or cryptocompare"));
    TakeLock();
    S = ReadStoredSettings(ConfigPath(), &Keyring());
    if (A.Has(QStringLiteral("--api-key-file")))
        RefuseSecretsWhenUnavailable(S);
    if (A.Has(QStringLiteral("--source")))
        S.PriceSource = Source;
    if (A.Has(QStringLiteral("--url")))
        S.PriceServiceURL = A.Value(QStringLiteral("--url")).trimmed();
    if (A.Has(QStringLiteral("--api-key-file")))
        S.PriceServiceAPIKey = ReadSecret(A.Value(QStringLiteral("--api-key-file")));
    if (!S.PriceSourceStored && !A.Has(QStringLiteral("--source")))
        S.PriceSource = FirstPriceSource(S); // a key or address set now counts as that user's choice
    QDir().mkpath(fDataPath);
    WritePriceSettings(ConfigPath(), S, {&Keyring(), S.SecretPlace});
    fOut << "Price service saved\n";
    return 0;
}

class TSyncView : public TExchangeUpdateView {
  public:
    // Progress goes to Progress when given (standard error on a terminal).
    TSyncView(std::function<void()> Save, QTextStream* Progress)
        : fSave(std::move(Save)), fProgress(Progress) {}
    void SaveLedger() override { fSave(); }
    void ExchangeUpdateProgress(int Done, int Total) override {
        if (!fProgress)
            return;
        *fProgress << "\rLoading trades from the exchanges, " << Done << " of " << Total;
        fProgress->flush();
        fShown = true;
    }
    void ExchangeUpdateBusy(bool Busy) override {
        if (!Busy && fShown && fProgress) {
            *fProgress << '\n';
            fShown = false;
        }
    }

  private:
    std::function<void()> fSave;
    QTextStream* fProgress;
    bool fShown = false;
};

int TCli::Sync(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {}, {});
    if (Help(A,
             "sync [EXCHANGE ...]\n"
             "Loads new entries from the enabled exchanges that have their information, or from the named\n"
             "ones, and saves the ledger. Exit status 1 when any exchange recorded an error.\n"))
        return 0;
    std::vector<int> Named;
    for (const QString& Name : A.Words)
        Named.push_back(ExchangeIndex(Name));
    TakeLock();
    const TSettings S = LoadSettings();
    LoadLedger();
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TSyncView View([this] { fStore.SaveTradesToFile(LedgerPath()); },
                   isatty(STDERR_FILENO) ? &fErr : nullptr);
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdater Updater(fLedger, Work, Logger, Exchanges, View);
    Exchanges = CreateExchanges(ExchangeLoaders(Updater));
    const bool Unavailable = S.SecretPlace == TSecretPlace::Unavailable;
    if (Unavailable)
        Updater.SecretsProblem = SecretsUnavailableText;
    for (int I = 0; I < ExchangeCount; ++I) {
        const TExchangeSettings& E = S.Exchanges[I];
        TExchangeData& X = *Exchanges[I];
        ApplyExchangeSettings(E, X);
        const bool Chosen =
            Named.empty() ? E.Enabled : std::find(Named.begin(), Named.end(), I) != Named.end();
        X.SetEnabled(Chosen);
        if (!Named.empty() && Chosen && !X.HasInfo() && !Unavailable)
            throw TCliError(
                QStringLiteral("%1 does not have all its information; see: tallyvane-cli exchange %1")
                    .arg(ExchangeInfos()[I].Name));
    }
    const int Before = fLedger.TradesList.Count();
    Updater.RefreshExchanges();
    RunEventLoopUntil([&] { return !Updater.IsRunning(); }, 20);
    const QString Errors = Logger.ExchangeErrorTexts();
    if (!Errors.isEmpty())
        fErr << Errors.split(QStringLiteral("\r\n")).join(u'\n') << '\n';
    fOut << (fLedger.TradesList.Count() - Before) << " new entries\n";
    return Logger.ExchangeErrorCount() > 0 ? 1 : 0;
}

} // namespace

int RunCli(const QStringList& Arguments, QTextStream& Out, QTextStream& Err) {
    try {
        QStringList Args = Arguments;
        QString Data;
        int WaitSeconds = 10;
        while (!Args.isEmpty() &&
               (Args.first().startsWith(QStringLiteral("--")) || Args.first() == QStringLiteral("-h"))) {
            const QString Option = Args.takeFirst();
            if (Option == QStringLiteral("--help") || Option == QStringLiteral("-h")) {
                Out << kUsage;
                return 0;
            }
            if (Option == QStringLiteral("--version")) {
                Out << "tallyvane-cli " << GetAppVersion() << '\n';
                return 0;
            }
            if (Args.isEmpty())
                throw TCliError(QStringLiteral("%1 needs a value").arg(Option));
            if (Option == QStringLiteral("--data")) {
                Data = Args.takeFirst();
            } else if (Option == QStringLiteral("--wait")) {
                bool Ok = false;
                WaitSeconds = Args.takeFirst().toInt(&Ok);
                if (!Ok || WaitSeconds < 0)
                    throw TCliError(QStringLiteral("--wait needs a number of seconds"));
            } else {
                throw TCliError(QStringLiteral("Unknown option %1").arg(Option));
            }
        }
        if (Args.isEmpty()) {
            Err << kUsage;
            return 1;
        }
        QString DataPath = Data.isEmpty() ? InitPaths() : QDir(Data).absolutePath() + QDir::separator();
        TCli Cli(Out, Err, DataPath, WaitSeconds * 1000);
        const QString Command = Args.takeFirst();
        return Cli.Run(Command, Args);
    } catch (const std::exception& E) {
        Err << "tallyvane-cli: " << QString::fromUtf8(E.what()) << '\n';
        return 1;
    }
}
