#include "net/ExchangeRegistry.h"

#include <gtest/gtest.h>

namespace {
std::array<std::unique_ptr<TExchangeData>, ExchangeCount> NewExchanges() {
    std::array<TExchangeRefreshProc, ExchangeCount> Procs;
    Procs.fill([] {});
    return CreateExchanges(Procs);
}
} // namespace

TEST(ExchangeRegistry, FixedOrderAndLabels) {
    const char* Names[ExchangeCount] = {"Binance", "GDAX", "Bitstamp", "Poloniex", "Kraken",
                                        "Bittrex", "CEX",  "KuCoin",   "Bitfinex", "Coinbase"};
    for (int I = 0; I < ExchangeCount; ++I)
        EXPECT_EQ(ExchangeInfos()[I].Name, QString::fromUtf8(Names[I]));
    EXPECT_EQ(ExchangeForm(exKuCoin, TExchangeAPI::Legacy).Label(efExtra2), QStringLiteral("Password:"));
    EXPECT_EQ(ExchangeFieldLabel(exKuCoin, efExtra2), QString());
    EXPECT_EQ(ExchangeFieldLabel(exKuCoin, efPassphrase), QStringLiteral("Passphrase:"));
    EXPECT_EQ(ExchangeFieldLabel(exBinance, efPairs), QStringLiteral("Trade Pairs (comma-separated):"));
    EXPECT_EQ(ExchangeFieldLabel(exCoinbase, efAPIKey), QStringLiteral("API Key Name:"));
    EXPECT_EQ(ExchangeFieldLabel(exBittrex, efAPIKey), QString());
    EXPECT_EQ(ExchangeAPIFromName(QStringLiteral("legacy")), TExchangeAPI::Legacy);
    EXPECT_EQ(ExchangeAPIFromName(QString()), TExchangeAPI::Current);
    EXPECT_EQ(ExchangeAPIFromName(QStringLiteral("v1")), TExchangeAPI::Current);
}

TEST(ExchangeRegistry, HasInfoNeedsEveryFieldOfTheChosenAPI) {
    auto Exchanges = NewExchanges();
    struct Case {
        int Index;
        TExchangeAPI API;
        std::vector<int> Needs; // besides key and secret
    };
    const TExchangeAPI Now = TExchangeAPI::Current, Old = TExchangeAPI::Legacy;
    const Case Cases[] = {
        {exBinance, Now, {}}, // its pairs are asked for, but its movements load without them
        {exGDAX, Now, {efExtra1}},
        {exBitstamp, Now, {}},
        {exBitstamp, Old, {efExtra1}},
        {exPoloniex, Now, {}},
        {exPoloniex, Old, {}},
        {exKraken, Now, {}},
        {exCEX, Now, {efExtra1}},
        {exKuCoin, Now, {efPassphrase}}, // pairs for its fills only
        {exKuCoin, Old, {efExtra1, efExtra2}},
        {exBitfinex, Now, {}},
        {exBitfinex, Old, {efPairs}},
        {exCoinbase, Now, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Index << (C.API == Old ? " legacy" : " current"));
        Exchanges = NewExchanges();
        TExchangeData& E = *Exchanges[C.Index];
        E.SetAPI(C.API);
        EXPECT_TRUE(E.Enabled());
        EXPECT_FALSE(E.HasInfo());
        E.SetAPIKey(QStringLiteral("k"));
        E.SetSecretKey(QStringLiteral("s"));
        EXPECT_EQ(E.HasInfo(), C.Needs.empty());
        for (int F : C.Needs) {
            EXPECT_FALSE(E.HasInfo());
            E.SetField(F, QStringLiteral("x"));
        }
        EXPECT_TRUE(E.HasInfo());
    }
    // Bittrex has no API left: nothing makes it loadable.
    TExchangeData& Bittrex = *Exchanges[exBittrex];
    for (int F = 0; F < ExchangeFieldCount; ++F)
        Bittrex.SetField(F, QStringLiteral("x"));
    EXPECT_FALSE(Bittrex.HasInfo());
    TExchangeData NoProc({}, exKraken);
    NoProc.SetAPIKey(QStringLiteral("k"));
    NoProc.SetSecretKey(QStringLiteral("s"));
    EXPECT_FALSE(NoProc.HasInfo());
}

TEST(ExchangeRegistry, ModifiedOnlyOnEffectiveChangeAndSwitchingOn) {
    auto Exchanges = NewExchanges();
    TExchangeData& E = *Exchanges[exKraken];
    EXPECT_FALSE(E.Modified);
    E.SetAPIKey(QString());
    EXPECT_FALSE(E.Modified);
    E.SetAPIKey(QStringLiteral("k"));
    EXPECT_TRUE(E.Modified);
    E.Modified = false;
    E.SetAPIKey(QStringLiteral("k"));
    EXPECT_FALSE(E.Modified);
    E.SetEnabled(false);
    EXPECT_FALSE(E.Modified);
    E.SetEnabled(true);
    EXPECT_TRUE(E.Modified);
    E.Modified = false;
    E.SetAPI(TExchangeAPI::Current);
    EXPECT_FALSE(E.Modified);
    E.SetAPI(TExchangeAPI::Legacy);
    EXPECT_TRUE(E.Modified);
}
