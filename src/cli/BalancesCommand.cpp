#include "cli/Cli.h"
#include "cli/ExchangeRun.h"
#include "exchanges/Connectors.h"

#include <unistd.h>

int TCli::Balances(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {}, {});
    if (Help(A, "balances [EXCHANGE ...]\n"
                "Asks the named enabled exchanges (all enabled ones without names) what the account holds\n"
                "there, keeps their answers beside the ledger, and prints\n"
                "Exchange;Symbol;Ledger;Exchange;Difference for every coin either side holds, then one line\n"
                "per exchange. The ledger is only read. Exit status 0 when every coin agrees (within 1e-8\n"
                "or 0.0001 %), 1 when any differs, 2 when an exchange could not be asked (said why).\n"))
        return 0;
    TakeLock();
    const TSettings S = LoadSettings();
    LoadLedger();
    TBalanceBook Book = LoadBalanceBook();
    std::vector<TExchangeBalances> Asked;
    TCliUpdateView View;
    View.Balances = [&](const TExchangeBalances& B) {
        Asked.push_back(B);
        KeepBalances(Book, B);
    };
    View.Progress = isatty(STDERR_FILENO) ? &fErr : nullptr;
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdater Updater(fLedger, fSession.Work(), fSession.Logger(), Exchanges, View);
    ChooseExchanges(S, A.Words, Updater, Exchanges, true);
    // An exchange whose API has no balance request cannot be asked: said like a refusal.
    std::vector<TExchangeBalances> Unasked;
    for (int I = 0; I < ExchangeCount; ++I) {
        const TExchangeData& E = *Exchanges[I];
        if (E.Enabled() && E.HasInfo() && !BalanceAsker(I, E.API()))
            Unasked.push_back({ExchangeInfos()[I].Name,
                               0,
                               {},
                               E.Form().HasAPI ? QStringLiteral("this API of the exchange gives no balances; "
                                                                "the current one does")
                                               : QStringLiteral("the exchange has no API left")});
    }
    Updater.AskBalances();
    WaitAndSay(Updater);
    Asked.insert(Asked.end(), Unasked.begin(), Unasked.end());
    std::sort(Asked.begin(), Asked.end(),
              [](const TExchangeBalances& X, const TExchangeBalances& Y) { return X.Exchange < Y.Exchange; });
    const TBalanceCheck Check = CheckBalances(fLedger, Asked);
    fOut << "Exchange;Symbol;Ledger;Exchange;Difference\n";
    for (const TBalanceRow& R : Check.Rows)
        fOut << CsvText(R.Exchange) << ';' << CsvText(R.Symbol) << ';' << CliNumber(R.Ledger) << ';'
             << CliNumber(R.Reported) << ';' << CliNumber(R.Difference()) << '\n';
    for (const TBalanceSummary& E : Check.Exchanges)
        fOut << E.Text() << '\n';
    for (const QString& Gap : Check.MissingHistory)
        fErr << Gap << '\n';
    if (Check.Exchanges.empty() && Updater.Errors().Count() == 0)
        fErr << "No enabled exchange to ask; see: tallyvane-cli exchange NAME --enable\n";
    if (Check.AnyUnknown() || Updater.Errors().Count() > 0 || Check.Exchanges.empty())
        return 2;
    return Check.AnyDiffers() ? 1 : 0;
}
