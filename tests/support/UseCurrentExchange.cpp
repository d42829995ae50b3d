#include "support/UseCurrentExchange.h"

#include "exchanges/Connectors.h"
#include "net/ServiceURLs.h"

const TTestEcKey& TestCoinbaseKey() {
    static const TTestEcKey Key = NewEcP256Key();
    return Key;
}

TExchangeData& UseCurrentExchange(TExchangeUpdater& Updater, TExchangeUpdater::TExchanges& Exchanges,
                                  int Index, const QString& BaseURL) {
    ServiceURLs().SetExchangeURL(Index, BaseURL);
    Exchanges = CreateExchanges(ExchangeLoaders(Updater));
    for (int I = 0; I < ExchangeCount; ++I)
        Exchanges[I]->SetEnabled(I == Index);
    TExchangeData& E = *Exchanges[Index];
    E.SetAPI(TExchangeAPI::Current);
    const bool Coinbase = Index == exCoinbase;
    E.SetAPIKey(Coinbase ? QString::fromLatin1(TestCoinbaseKeyName) : QStringLiteral("k"));
    E.SetSecretKey(Coinbase ? QString::fromStdString(TestCoinbaseKey().PrivatePem)
                   : Index == exKraken || Index == exGDAX ? QString::fromLatin1(TestBase64Secret)
                                                          : QStringLiteral("s"));
    E.SetPassphrase(QStringLiteral("phrase"));
    E.SetExtraField1(QStringLiteral("phrase")); // GDAX's pass phrase
    return E;
}
