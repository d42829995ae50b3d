#include "exchanges/ExchangeRegistry.h"

#include <gtest/gtest.h>

namespace {
std::array<std::unique_ptr<TExchangeData>, ExchangeCount> NewExchanges() {
    std::array<TExchangeRefreshProc, ExchangeCount> Procs;
    Procs.fill([] {});
    return CreateExchanges(Procs);
}
} // namespace

TEST(ExchangeRegistry, FixedOrderAndLabels) {
    const char* Names[] = {"Binance", "GDAX", "Bitstamp", "Poloniex", "Kraken",
                           "Bittrex", "CEX",  "KuCoin",   "Bitfinex"};
    for (int I = 0; I < ExchangeCount; ++I)
        EXPECT_EQ(ExchangeInfos()[I].Name, QString::fromUtf8(Names[I]));
    EXPECT_EQ(ExchangeFieldLabel(exKuCoin, 4), QStringLiteral("Password:"));
    EXPECT_EQ(ExchangeFieldLabel(exBinance, 0), QStringLiteral("Trade Pairs (comma-separated):"));
}

TEST(ExchangeRegistry, HasInfoNeedsEveryRequiredField) {
    auto Exchanges = NewExchanges();
    // Fields each exchange needs besides key and secret: 0 pairs, 3 and 4 the extra fields.
    const std::vector<int> Needs[ExchangeCount] = {{0}, {3}, {3}, {}, {}, {}, {3}, {3, 4}, {0}};
    for (int I = 0; I < ExchangeCount; ++I) {
        TExchangeData& E = *Exchanges[I];
        SCOPED_TRACE(I);
        EXPECT_TRUE(E.Enabled());
        EXPECT_FALSE(E.HasInfo());
        E.SetAPIKey(QStringLiteral("k"));
        E.SetSecretKey(QStringLiteral("s"));
        EXPECT_EQ(E.HasInfo(), Needs[I].empty());
        for (int F : Needs[I]) {
            EXPECT_FALSE(E.HasInfo());
            E.SetField(F, QStringLiteral("x"));
        }
        EXPECT_TRUE(E.HasInfo());
    }
    TExchangeData NoProc({}, false, false, false);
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
}
