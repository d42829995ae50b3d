#include "cli/Cli.h"
#include "market/PriceService.h"
#include "reports/ReportWriter.h"
#include "util/TextParsing.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

int TCli::Report(const QStringList& Args) {
    const TArgs A =
        ParseArgs(Args,
                  {QStringLiteral("--mode"), QStringLiteral("--order"), QStringLiteral("--tax-free-months"),
                   QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--out"),
                   QStringLiteral("--transfers"), QStringLiteral("--lots"), QStringLiteral("--exempt-below")},
                  {});
    if (Help(A, "report --mode gains|trades|summary --order fifo|lifo|hifo [--tax-free-months N|none]\n"
                "       [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--transfers pair|none]\n"
                "       [--lots universal|exchange] [--exempt-below AMOUNT] --out FILE\n"
                "Writes the capital-gains, gains-per-trade or yearly summary report, as the window does.\n"
                "hifo takes the dearest lot first. A period's rows are those of the report of all years:\n"
                "every earlier disposal uses up its lots. A lot is tax-free when sold after the day N\n"
                "calendar months after its purchase; none: every gain is taxable. --lots exchange keeps\n"
                "each exchange's lots apart (a disposal takes only from its own exchange's). --transfers\n"
                "pair (the default) keeps coins moved between your own exchanges at their cost and date\n"
                "(see the transfers command); none counts a withdrawal as leaving your hands and a deposit\n"
                "as a new acquisition. --exempt-below: in the summary, a year whose short-term net is\n"
                "below AMOUNT owes nothing. When prices could not be had or a disposal exceeds the known\n"
                "purchases, the report is still written (its rows say what they lack), they are named,\n"
                "and the exit status is 2.\n"))
        return 0;
    NoWords(A, "report");
    TReportParams Params;
    const QString Mode = A.Value(QStringLiteral("--mode"));
    const QStringList Modes{QStringLiteral("gains"), QStringLiteral("trades"), QStringLiteral("summary")};
    if (!Modes.contains(Mode))
        throw TCliError(QStringLiteral("--mode must be gains, trades or summary"));
    Params.Mode = static_cast<int>(Modes.indexOf(Mode)); // rmGains, rmTrades, rmSummary
    const QString Lots = A.Value(QStringLiteral("--lots"), QStringLiteral("universal"));
    if (Lots != QStringLiteral("universal") && Lots != QStringLiteral("exchange"))
        throw TCliError(QStringLiteral("--lots must be universal or exchange"));
    Params.Lots = Lots == QStringLiteral("exchange") ? lpExchange : lpUniversal;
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
    const QString Months = A.Value(QStringLiteral("--tax-free-months"), QStringLiteral("12"));
    Params.TaxFreeMonths = Months == QStringLiteral("none") ? -1 : Months.toInt(&Ok);
    if (!Ok || (Params.TaxFreeMonths < 0 && Months != QStringLiteral("none")))
        throw TCliError(QStringLiteral("--tax-free-months must be a whole number or none"));
    if (A.Has(QStringLiteral("--exempt-below"))) {
        const std::optional<TExtended> Limit = TryParseFloat(A.Value(QStringLiteral("--exempt-below")));
        if (!Limit || !(*Limit >= 0))
            throw TCliError(QStringLiteral("--exempt-below must be an amount such as 1000 or 600.50"));
        Params.ExemptBelow = Limit;
    }
    if (A.Has(QStringLiteral("--from")))
        Params.DateFrom = EncodeDateTime(ParseDay(A.Value(QStringLiteral("--from"))));
    if (A.Has(QStringLiteral("--to")))
        Params.DateTo = EncodeDateTime(ParseDay(A.Value(QStringLiteral("--to"))));
    if (A.Has(QStringLiteral("--from")) && A.Has(QStringLiteral("--to")) && Params.DateFrom > Params.DateTo)
        throw TCliError(QStringLiteral("--from %1 is later than --to %2: no day lies between them")
                            .arg(A.Value(QStringLiteral("--from")), A.Value(QStringLiteral("--to"))));
    const QString OutFile = A.Value(QStringLiteral("--out"));
    if (OutFile.isEmpty())
        throw TCliError(QStringLiteral("--out is missing"));
    // A mistyped folder is said, not made: the report would land where nobody looks.
    if (!QFileInfo(OutFile).absoluteDir().exists())
        throw TCliError(QStringLiteral("The folder of %1 does not exist").arg(OutFile));
    // A report only reads the ledger, whose file is always written whole: it runs beside the window,
    // on what the window has saved. The price store takes both at once.
    SayWhenWindowOpen();
    LoadSettings();
    LoadLedger();
    if (Params.Transfers)
        Params.Choices = LoadTransferChoices();
    Params.Income = LoadIncomeMarks();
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
    // The report keeps its layout for its readers, but what it could not compute is never silent.
    if (!Summary.Complete()) {
        fErr << Summary.Warnings() << '\n';
        return 2;
    }
    return 0;
}
