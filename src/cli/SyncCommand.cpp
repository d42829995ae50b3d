#include "cli/Cli.h"
#include "cli/ExchangeRun.h"

#include <unistd.h>

int TCli::Sync(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {}, {});
    if (Help(A,
             "sync [EXCHANGE ...]\n"
             "Loads new entries from the enabled exchanges that have their information, or from the named\n"
             "ones, and saves the ledger. Exit status 1 when any exchange recorded an error.\n"))
        return 0;
    TakeLock();
    const TSettings S = LoadSettings();
    LoadLedger();
    TIncomeBook Income(fDataPath + IncomeFileName);
    if (const QString Error = Income.Load(fLedger.DatabaseId); !Error.isEmpty())
        fErr << Error << "; rewards loaded now are marked as income in a new file\n";
    TBalanceBook Balances = LoadBalanceBook();
    TCliUpdateView View;
    View.Save = [this] { fSession.SaveLedger(); };
    View.Income = [this, &Income](const TIncomeList& Marks) {
        if (const QString Error = Income.Mark(fLedger.TradesList, Marks); !Error.isEmpty())
            fErr << Error << '\n';
    };
    View.Balances = [this, &Balances](const TExchangeBalances& B) { KeepBalances(Balances, B); };
    View.Progress = isatty(STDERR_FILENO) ? &fErr : nullptr;
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdater Updater(fLedger, fSession.Work(), fSession.Logger(), Exchanges, View);
    Updater.SincePointFile = fDataPath + SincePointFileName;
    ChooseExchanges(S, A.Words, Updater, Exchanges, false);
    const int Before = fLedger.TradesList.Count();
    Updater.RefreshExchanges();
    WaitAndSay(Updater);
    fOut << (fLedger.TradesList.Count() - Before) << " new entries\n";
    return Updater.Errors().Count() > 0 ? 1 : 0;
}
