#include "cli/ExchangeRun.h"

#include "cli/Cli.h"
#include "exchanges/Connectors.h"
#include "runtime/BackgroundWork.h"

#include <algorithm>

void TCliUpdateView::ExchangeUpdateProgress(int Done, int Total) {
    if (!Progress)
        return;
    *Progress << "\rLoading trades from the exchanges, " << Done << " of " << Total;
    Progress->flush();
    fShown = true;
}

void TCliUpdateView::ExchangeUpdateBusy(bool Busy) {
    if (!Busy && fShown && Progress) {
        *Progress << '\n';
        fShown = false;
    }
}

void TCli::ChooseExchanges(const TSettings& S, const QStringList& Names, TExchangeUpdater& Updater,
                           TExchangeUpdater::TExchanges& Exchanges, bool EnabledOnly) {
    std::vector<int> Named;
    for (const QString& Name : Names)
        Named.push_back(ExchangeIndex(Name));
    Exchanges = CreateExchanges(ExchangeLoaders(Updater));
    const bool Unavailable = S.SecretPlace == TSecretPlace::Unavailable;
    if (Unavailable)
        Updater.SecretsProblem = SecretsUnavailableText;
    for (int I = 0; I < ExchangeCount; ++I) {
        const TExchangeSettings& E = S.Exchanges[I];
        TExchangeData& X = *Exchanges[I];
        ApplyExchangeSettings(E, X);
        const bool IsNamed = std::find(Named.begin(), Named.end(), I) != Named.end();
        const QString Name = ExchangeInfos()[I].Name;
        if (IsNamed && EnabledOnly && !E.Enabled)
            throw TCliError(
                QStringLiteral("%1 is not enabled; see: tallyvane-cli exchange %1 --enable").arg(Name));
        const bool Chosen = Named.empty() ? E.Enabled : IsNamed;
        X.SetEnabled(Chosen);
        if (IsNamed && !X.HasInfo() && !Unavailable)
            throw TCliError(
                QStringLiteral("%1 does not have all its information; see: tallyvane-cli exchange %1")
                    .arg(Name));
    }
}

void TCli::WaitAndSay(TExchangeUpdater& Updater) {
    RunEventLoopUntil([&] { return !Updater.IsRunning(); }, 20);
    const QString Errors = Updater.Errors().Texts();
    if (!Errors.isEmpty())
        fErr << Errors.split(QStringLiteral("\r\n")).join(u'\n') << '\n';
    // What the loads left out on purpose (pending movements, margin fills), how far back a service
    // keeps its history, and balances that could not be asked.
    for (const QString& Note : Updater.Notes())
        fErr << Note << '\n';
}

TBalanceBook TCli::LoadBalanceBook() {
    TBalanceBook Book(fDataPath + BalanceFileName);
    if (const QString Error = Book.Load(fLedger.DatabaseId); !Error.isEmpty())
        fErr << Error << "; the exchanges' balances are asked anew\n";
    return Book;
}

void TCli::KeepBalances(TBalanceBook& Book, const TExchangeBalances& Balances) {
    if (const QString Error = Book.Set(Balances); !Error.isEmpty())
        fErr << Error << '\n';
}
