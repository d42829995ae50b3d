#include "cli/Cli.h"
#include "market/PriceService.h"
#include "reports/ReportWriter.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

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
    LoadSettings();
    LoadLedger();
    if (Params.Transfers)
        Params.Choices = LoadTransferChoices();
    TPriceService& Prices = fSession.Prices();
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
