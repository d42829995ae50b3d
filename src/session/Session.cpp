#include "session/Session.h"

#include "core/TradeData.h"
#include "market/HistoPriceStore.h"
#include "net/ExchangeRegistry.h"
#include "net/ServiceURLs.h"
#include "session/PriceSettings.h"
#include "settings/SettingsSchema.h"

TSession::TSession(TLedgerListener& Listener)
    : fLogger(fWork, {}), fLedger(Listener), fLedgerStore(fLedger), fPrices(fLogger, fWork) {}

bool TSession::TakeLock(int WaitMs) {
    fLock = std::make_unique<TDataLock>(fDataPath);
    if (fLock->Acquire(WaitMs))
        return true;
    fLockError = fLock->Error();
    fLock.reset();
    return false;
}

TSecretStore& TSession::Keyring() {
    if (!fKeyring)
        fKeyring = std::make_unique<TKeyring>();
    return *fKeyring;
}

void TSession::ApplySettings(const TSettings& S) {
    SetFIATCurrency(S.FIAT);
    for (int I = 0; I < ExchangeCount; ++I)
        if (!S.Exchanges[I].BaseURL.isEmpty())
            ServiceURLs().SetExchangeURL(I, S.Exchanges[I].BaseURL);
    ApplyPriceSettings(fPrices, S);
    if (!fDataPath.isEmpty())
        fPrices.UseStore(fDataPath + PriceStoreFileName);
}
