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

TSettings TSession::ReadSettings(const TSettings& Defaults, const QRect& Display) {
    TSettings S = ::ReadSettings(ConfigPath(), Defaults, Display, &Keyring());
    const auto Said = [this](const std::function<void()>& Step) {
        try {
            Step();
        } catch (const std::exception& E) {
            fLogger.Log(QString::fromUtf8(E.what()), true);
        }
    };
    if (S.SecretPlace == TSecretPlace::ConfigFile)
        Said([&] { S.SecretPlace = MoveSecretsToKeyring(ConfigPath(), Keyring()); });
    if (!S.PriceSourceStored) {
        Said([&] { WritePriceSettings(ConfigPath(), S, {&Keyring(), S.SecretPlace}); });
        S.PriceSourceStored = true;
    }
    return S;
}
