#pragma once

#include "core/Ledger.h"
#include "core/LedgerFile.h"
#include "market/PriceService.h"
#include "runtime/BackgroundWork.h"
#include "runtime/DataLock.h"
#include "runtime/Logger.h"
#include "settings/SecretStore.h"
#include "settings/SettingsSchema.h"

#include <QRect>
#include <QString>
#include <memory>

// One run of the program on one data folder, as the window and the command line both start it: the
// background work and the log, the ledger and its file, the folder's lock, the keyring that holds the
// secrets, and the price service with its store. The settings it applies are the ones the whole run
// follows: the FIAT currency, the services' addresses and the price source.
class TSession {
  public:
    explicit TSession(TLedgerListener& Listener);
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // The data folder, with its trailing separator; set before the files are used.
    void UseFolder(const QString& DataPath) { fDataPath = DataPath; }
    QString DataPath() const { return fDataPath; }
    QString LedgerPath() const { return fDataPath + LedgerFileName; }
    QString ConfigPath() const { return fDataPath + ConfigFileName; }

    // Another writer (a window, a command) may hold the folder for a moment: waits up to WaitMs for
    // it. False, with LockError, when it is still held; then none of our files may be written.
    bool TakeLock(int WaitMs);
    QString LockError() const { return fLockError; }
    bool OwnsFiles() const { return fLock != nullptr; }
    void ReleaseLock() { fLock.reset(); }

    // Where secrets go besides config.xml: the desktop keyring unless given before it is first asked.
    void UseSecretStore(std::unique_ptr<TSecretStore> Store) { fKeyring = std::move(Store); }
    TSecretStore& Keyring();

    // Reads config.xml over Defaults (Display: the screen the window must fit on). Secrets still in
    // config.xml move into a keyring that answers, and the price source chosen at the first start is
    // written, so that it never changes by itself later; trouble with either is logged as an error and
    // the settings read stand.
    TSettings ReadSettings(const TSettings& Defaults, const QRect& Display);
    // Puts the settings every part of the run follows to work: the FIAT currency, the exchanges' and
    // price services' addresses (empty ones keep the real hosts), the price source and key, and the
    // price store in the data folder.
    void ApplySettings(const TSettings& S);

    TLoadStatus LoadLedger() { return fLedgerStore.LoadTradesFromFile(LedgerPath()); }
    void SaveLedger() { fLedgerStore.SaveTradesToFile(LedgerPath()); }

    TBackgroundWork& Work() { return fWork; }
    TLogger& Logger() { return fLogger; }
    TLedger& Ledger() { return fLedger; }
    TLedgerStore& LedgerStore() { return fLedgerStore; }
    TPriceService& Prices() { return fPrices; }

  private:
    QString fDataPath;
    TBackgroundWork fWork;
    TLogger fLogger;
    TLedger fLedger;
    TLedgerStore fLedgerStore;
    TPriceService fPrices;
    std::unique_ptr<TDataLock> fLock;
    QString fLockError;
    std::unique_ptr<TSecretStore> fKeyring;
};
