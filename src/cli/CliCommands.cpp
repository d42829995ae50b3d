#include "cli/CliCommands.h"

#include "cli/Cli.h"
#include "util/GeneralHelpers.h"

#include <QDir>

namespace {

const char* const kUsage =
    "Usage: tallyvane-cli [--data DIR] [--wait SECONDS] COMMAND [OPTIONS]\n"
    "       tallyvane-cli --version | --help | -h\n"
    "Commands:\n"
    "  list [--kind trades|deposits|withdrawals|all]\n"
    "  holdings [--value | --by-exchange]\n"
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
    "  balances [EXCHANGE ...]\n"
    "Run a command with --help for its description.\n";

} // namespace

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
    if (Command == QStringLiteral("balances"))
        return Balances(Args);
    throw TCliError(QStringLiteral("Unknown command %1\n%2").arg(Command, QString::fromUtf8(kUsage)));
}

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
