#pragma once

#include "cli/CliSupport.h"
#include "core/CoinCodes.h"
#include "core/ExchangeBalances.h"
#include "core/Ledger.h"
#include "core/LedgerFile.h"
#include "exchanges/ExchangeUpdater.h"
#include "net/ServiceURLs.h"
#include "reports/IncomeMarks.h"
#include "reports/Transfers.h"
#include "runtime/AppPaths.h"
#include "runtime/DataLock.h"
#include "session/Session.h"
#include "settings/SettingsSchema.h"

#include <QFileInfo>
#include <QTextStream>
#include <memory>

// One run of the command line on one data folder: the session the window starts too (the folder, its
// lock, the ledger, the keyring, the settings, the price service). Each command is defined in a file of
// its own.
class TCli {
  public:
    TCli(QTextStream& Out, QTextStream& Err, QString DataPath, int WaitMs)
        : fOut(Out), fErr(Err), fDataPath(std::move(DataPath)), fWaitMs(WaitMs) {
        fSession.UseFolder(fDataPath);
    }

    int Run(const QString& Command, const QStringList& Args);

  private:
    QString LedgerPath() const { return fSession.LedgerPath(); }
    QString ConfigPath() const { return fSession.ConfigPath(); }
    void TakeLock() {
        if (!fSession.TakeLock(fWaitMs))
            throw TCliError(fSession.LockError());
    }
    void LoadLedger() {
        // A mistyped --data is said: an empty ledger would look like a ledger that lost its entries.
        if (!QFileInfo(fDataPath).isDir())
            throw TCliError(
                QStringLiteral("There is no ledger in %1: the folder does not exist").arg(fDataPath));
        const TLoadStatus Status = fStore.LoadTradesFromFile(LedgerPath());
        if (Status == TLoadStatus::NewerFormat)
            throw TCliError(QStringLiteral(
                "The ledger was written by a newer version of Tallyvane; it is left as it is"));
        if (Status == TLoadStatus::Unreadable)
            throw TCliError(fStore.LoadError());
        for (const QString& Text : RenameExchangeCodes(fLedger))
            fErr << Text << '\n';
    }
    // The desktop keyring, asked only when the settings are read.
    TSecretStore& Keyring() { return fSession.Keyring(); }
    // Secrets cannot be changed while they sit in a keyring that does not answer.
    void RefuseSecretsWhenUnavailable(const TSettings& S) {
        if (S.SecretPlace == TSecretPlace::Unavailable)
            throw TCliError(
                QStringLiteral("The secrets are in the desktop keyring, which does not answer; they "
                               "cannot be changed now"));
    }
    TSettings LoadSettings() {
        TSettings S = ReadStoredSettings(ConfigPath(), &Keyring());
        fSession.ApplySettings(S);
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
    // The deposits marked as income; a file that cannot be read counts as none.
    TIncomeMarks LoadIncomeMarks() {
        TIncomeBook Book(fDataPath + IncomeFileName);
        const QString Error = Book.Load(fLedger.DatabaseId);
        if (!Error.isEmpty())
            fErr << Error << "; no deposit counts as income\n";
        return Book.Marks();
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
    // Proposes the Binance pairs to load (exchange Binance --find-pairs).
    int FindPairs();
    int PriceService(const QStringList& Args);
    int Sync(const QStringList& Args);
    int Balances(const QStringList& Args);

    // The exchanges as the settings have them, the updater's loaders in place: those named (the
    // enabled ones without names) switched on, the others off. A named one without its information is
    // refused; with EnabledOnly, so is a named one that is switched off.
    void ChooseExchanges(const TSettings& S, const QStringList& Names, TExchangeUpdater& Updater,
                         TExchangeUpdater::TExchanges& Exchanges, bool EnabledOnly);
    // Waits for the updater's work to end, then says its errors and notes on standard error.
    void WaitAndSay(TExchangeUpdater& Updater);
    // The exchanges' last balances; a file that cannot be read counts as none (said).
    TBalanceBook LoadBalanceBook();
    void KeepBalances(TBalanceBook& Book, const TExchangeBalances& Balances);

    QTextStream& fOut;
    QTextStream& fErr;
    QString fDataPath;
    int fWaitMs;
    TCliListener fListener;
    TSession fSession{fListener};
    TLedger& fLedger = fSession.Ledger();
    TLedgerStore& fStore = fSession.LedgerStore();
};
