// Every connector's reading of its exchange's answers. The first byte picks the exchange and how many
// requests get the answer; the rest is the answer itself. The load runs as in the window: on a task,
// handing its entries over to the ledger on this (the user-interface) thread.
#include "core/LedgerFile.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"

#include "FuzzAnswerServer.h"
#include "FuzzEnvironment.h"
#include "support/FakeLedgerListener.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {
// An EC P-256 key in PEM, so that Coinbase's loads reach the network.
QString CoinbaseKeyPem() {
    static const QString Pem = [] {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PrivateKey_traditional(Bio.get(), Key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* Data = nullptr;
        const long Length = BIO_get_mem_data(Bio.get(), &Data);
        return QString::fromLatin1(Data, static_cast<qsizetype>(Length));
    }();
    return Pem;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzEnvironment(argc, argv);
    ServiceURLs() = TServiceURLs::AllAt(AnswerServer().BaseURL());
    SetFIATCurrency(QStringLiteral("EUR"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const int Index = Data[0] % ExchangeCount;
    AnswerServer().Serve(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1),
                         1 + (Data[0] / ExchangeCount) % 3);
    TFakeListener Host;
    TLedger Ledger(Host);
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdateView View;
    TExchangeUpdater Updater(Ledger, Work, Logger, Exchanges, View);
    Exchanges = CreateExchanges(ExchangeLoaders(Updater));
    for (int I = 0; I < ExchangeCount; ++I) {
        TExchangeData& E = *Exchanges[I];
        E.SetEnabled(I == Index);
        E.SetAPIKey(QStringLiteral("key"));
        E.SetSecretKey(I == exCoinbase ? CoinbaseKeyPem()
                                       : QStringLiteral("c2VjcmV0")); // Base64, as some exchanges hand them out
        E.SetExtraField1(QStringLiteral("user"));
        E.SetExtraField2(QStringLiteral("pass"));
        E.SetPassphrase(QStringLiteral("phrase"));
        E.SetPairs(QStringLiteral("BTC/USD, ETH-BTC"));
        // Both APIs of the exchanges that have two.
        E.SetAPI((Data[0] / (ExchangeCount * 3)) % 2 ? TExchangeAPI::Legacy : TExchangeAPI::Current);
    }
    Updater.RefreshExchanges();
    QElapsedTimer Clock;
    Clock.start();
    while (Updater.IsRunning()) {
        if (Clock.elapsed() > 20000)
            std::abort(); // a load that never ends
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Whatever came in must be storable.
    (void)SerializeLedger(Ledger, 1000000);
    return 0;
}
