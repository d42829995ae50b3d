#include "cli/Cli.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include <algorithm>
#include <unistd.h>

namespace {

class TSyncView : public TExchangeUpdateView {
  public:
    // Progress goes to Progress when given (standard error on a terminal).
    TSyncView(std::function<void()> Save, std::function<void(const TIncomeList&)> Income,
              QTextStream* Progress)
        : fSave(std::move(Save)), fIncome(std::move(Income)), fProgress(Progress) {}
    void SaveLedger() override { fSave(); }
    void MarkIncome(const TIncomeList& Marks) override { fIncome(Marks); }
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
    std::function<void(const TIncomeList&)> fIncome;
    QTextStream* fProgress;
    bool fShown = false;
};

} // namespace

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
    TBackgroundWork& Work = fSession.Work();
    TLogger& Logger = fSession.Logger();
    TIncomeBook Income(fDataPath + IncomeFileName);
    if (const QString Error = Income.Load(fLedger.DatabaseId); !Error.isEmpty())
        fErr << Error << "; rewards loaded now are marked as income in a new file\n";
    TSyncView View([this] { fSession.SaveLedger(); },
                   [this, &Income](const TIncomeList& Marks) {
                       if (const QString Error = Income.Mark(fLedger.TradesList, Marks); !Error.isEmpty())
                           fErr << Error << '\n';
                   },
                   isatty(STDERR_FILENO) ? &fErr : nullptr);
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdater Updater(fLedger, Work, Logger, Exchanges, View);
    Updater.SincePointFile = fDataPath + SincePointFileName;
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
    const QString Errors = Updater.Errors().Texts();
    if (!Errors.isEmpty())
        fErr << Errors.split(QStringLiteral("\r\n")).join(u'\n') << '\n';
    // What the loads left out on purpose (pending movements, margin fills), and how far back a service
    // keeps its history.
    for (const QString& Note : Updater.Notes())
        fErr << Note << '\n';
    fOut << (fLedger.TradesList.Count() - Before) << " new entries\n";
    return Updater.Errors().Count() > 0 ? 1 : 0;
}
