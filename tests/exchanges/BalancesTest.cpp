// What the exchanges say the account holds, asked with the same keys as the updates, against fakes
// written from each exchange's documentation of its balance endpoints.
#include "core/LedgerQueries.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"

#include "support/FakeCurrentExchanges.h"
#include "support/FakeExchanges.h"
#include "support/FakeLedgerListener.h"
#include "support/UseCurrentExchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

class TBalanceView : public TExchangeUpdateView {
  public:
    void BalancesAsked(const TExchangeBalances& B) override { Asked.push_back(B); }
    std::vector<TExchangeBalances> Asked;
};

// A fake of any kind, as the table needs it: where it listens and what it refused.
struct TAnyFake {
    QString URL;
    std::function<std::vector<std::string>()> Violations;
    std::shared_ptr<void> Keep;
};

template <class T> TAnyFake Wrap(std::shared_ptr<T> Fake) {
    return {Fake->BaseURL(), [Fake] { return Fake->Violations(); }, Fake};
}

// Each exchange's holdings in its own form: its own codes, wallets that count and wallets that do not
// (margin), amounts held in orders, zero balances and dust; Expected is what the ledger's symbols hold.
struct TBalanceCase {
    const char* Name;
    int Index;
    std::function<TAnyFake(bool Refuse)> Make;
    std::map<std::string, TExtended> Expected;
};

void PrintTo(const TBalanceCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

std::vector<TBalanceCase> Cases() {
    const auto Current = [](auto Fake, std::vector<TFakeBalance> Balances, bool Refuse) {
        Fake->Balances = std::move(Balances);
        Fake->RefuseBalances = Refuse;
        return Wrap(Fake);
    };
    const auto Kraken = [](bool Numbers) {
        return [Numbers](bool Refuse) {
            auto K = std::make_shared<TFakeKraken>("k", TestBase64Secret);
            // The documentation's own example names these: XXBT, ZEUR, ETH2.S beside ETH2, DOT.
            K->Balances = {{"XXBT", "0.5000000000"},   {"ZEUR", "100.0000"},       {"DOT", "2.5000000000"},
                           {"DOT.S", "10.0000000000"}, {"ETH2.S", "1.0000000000"}, {"ETH2", "0.5000000000"},
                           {"USDT.F", "0.00000000"},   {"XXDG", "0.0000000001"}};
            K->BalancesAsNumbers = Numbers;
            K->RefuseBalances = Refuse;
            return Wrap(K);
        };
    };
    return {
        {"Kraken, amounts as texts",
         exKraken,
         Kraken(false),
         {{"BTC", 0.5L}, {"EUR", 100}, {"DOT", 12.5L}, {"ETH", 1.5L}}},
        {"Kraken, amounts as numbers",
         exKraken,
         Kraken(true),
         {{"BTC", 0.5L}, {"EUR", 100}, {"DOT", 12.5L}, {"ETH", 1.5L}}},
        {"Binance",
         exBinance,
         [](bool Refuse) {
             auto B = std::make_shared<TFakeBinance>("k", "s");
             B->Balances = {{"BTC", "0.10000000"}, {"XRP", "0.00000000"}};
             // A flexible position shows as LDUSDT on spot and as USDT in Simple Earn: counted once.
             // LDBNB without its position still is BNB; LDO is a coin of its own.
             B->Holdings = {{"spot", "ETH", "1.00000000", "0.50000000"},
                            {"spot", "LDUSDT", "50.00000000"},
                            {"spot", "LDBNB", "2.00000000"},
                            {"spot", "LDO", "7.00000000"},
                            {"funding", "USDT", "10.00000000", "5.00000000"},
                            {"flexible", "USDT", "50.00000000"},
                            {"locked", "DOT", "3.00000000"}};
             if (Refuse)
                 B->RefusePath("/sapi/v1/simple-earn/");
             return Wrap(B);
         },
         {{"BTC", 0.1L}, {"ETH", 1.5L}, {"USDT", 65}, {"BNB", 2}, {"LDO", 7}, {"DOT", 3}}},
        {"KuCoin",
         exKuCoin,
         [Current](bool Refuse) {
             return Current(std::make_shared<TFakeKuCoinHf>("k", "s", "phrase"),
                            {{"main", "BTC", "0.2"},
                             {"trade", "BTC", "0.2", "0.1"},
                             {"trade_hf", "ETH", "1"},
                             {"margin", "BTC", "5"},
                             {"earn", "ATOM", "23.32"},
                             {"earn", "USDT", "100"},
                             {"earn", "KCS", "1"}},
                            Refuse);
         },
         {{"BTC", 0.5L}, {"ETH", 1}, {"ATOM", 23.32L}, {"USDT", 100}, {"KCS", 1}}},
        {"Poloniex",
         exPoloniex,
         [Current](bool Refuse) {
             return Current(std::make_shared<TFakePoloniex>("k", "s"),
                            {{"spot", "TRX", "93640.421767943475", "19.84382885"},
                             {"spot", "USDC", "10"},
                             {"spot", "ELON", "0.00"}},
                            Refuse);
         },
         {{"TRX", 93660.265596793475L}, {"USDC", 10}}},
        {"Bitfinex",
         exBitfinex,
         [Current](bool Refuse) {
             return Current(std::make_shared<TFakeBitfinexV2>("k", "s"),
                            {{"exchange", "BTC", "0.5"},
                             {"exchange", "UST", "100", "20"},
                             {"funding", "USD", "50"},
                             {"margin", "ETH", "3"}},
                            Refuse);
         },
         {{"BTC", 0.5L}, {"USDT", 120}, {"USD", 50}}},
        {"Bitstamp",
         exBitstamp,
         [Current](bool Refuse) {
             return Current(std::make_shared<TFakeBitstampV2>("k", "s"),
                            {{"", "BTC", "0.25", "0.05"}, {"", "EUR", "10"}, {"", "XRP", "0"}}, Refuse);
         },
         {{"BTC", 0.3L}, {"EUR", 10}}},
        {"Coinbase",
         exCoinbase,
         [Current](bool Refuse) {
             return Current(std::make_shared<TFakeCoinbase>(TestCoinbaseKeyName, TestCoinbaseKey().PublicPem),
                            {{"", "BTC", "0.1"}, {"", "ETH", "2"}, {"", "EUR", "5"}}, Refuse);
         },
         {{"BTC", 0.1L}, {"ETH", 2}, {"EUR", 5}}},
    };
}

class BalancesTest : public ::testing::TestWithParam<TBalanceCase> {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};
    TBackgroundWork Work;
    TLogger Logger{Work, {}};
    TExchangeUpdater::TExchanges Exchanges;
    TBalanceView View;
    TExchangeUpdater Updater{Ledger, Work, Logger, Exchanges, View};
    TServiceURLs Saved = ServiceURLs();

    void TearDown() override { ServiceURLs() = Saved; }
    void Use(int Index, const QString& URL) { UseCurrentExchange(Updater, Exchanges, Index, URL); }
    void Wait() {
        QElapsedTimer T;
        T.start();
        while (Updater.IsRunning() && T.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(Updater.IsRunning());
    }
};

TEST_P(BalancesTest, EachWalletThatCountsAddsToTheLedgersSymbol) {
    const TBalanceCase& Case = GetParam();
    const TAnyFake Fake = Case.Make(false);
    Use(Case.Index, Fake.URL);
    Updater.AskBalances();
    Wait();
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    EXPECT_TRUE(Updater.Notes().isEmpty()) << Updater.Notes().join(u'\n').toStdString();
    ASSERT_EQ(View.Asked.size(), 1u);
    const TExchangeBalances& B = View.Asked[0];
    EXPECT_EQ(B.Exchange, ExchangeInfos()[Case.Index].Name);
    EXPECT_EQ(B.Problem, QString());
    EXPECT_GT(B.AtMs, 0);
    std::map<QString, TExtended> Got = B.Coins;
    ASSERT_EQ(Got.size(), Case.Expected.size());
    for (const auto& [Name, Qty] : Case.Expected) {
        const QString Symbol = QString::fromStdString(Name);
        ASSERT_TRUE(Got.count(Symbol)) << Name;
        EXPECT_TRUE(BalancesAgree(Got[Symbol], Qty)) << Name << ": " << static_cast<double>(Got[Symbol]);
    }
    for (const std::string& V : Fake.Violations())
        ADD_FAILURE() << V;
}

TEST_P(BalancesTest, ARefusalIsSaidOnceAndLeavesTheBalancesUnknownWithoutFailingTheUpdate) {
    const TBalanceCase& Case = GetParam();
    const TAnyFake Fake = Case.Make(true);
    Use(Case.Index, Fake.URL);
    Updater.AskBalances();
    Wait();
    EXPECT_EQ(Updater.Errors().Count(), 0) << Updater.Errors().Texts().toStdString();
    ASSERT_EQ(View.Asked.size(), 1u);
    EXPECT_NE(View.Asked[0].Problem, QString());
    EXPECT_TRUE(View.Asked[0].Coins.empty());
    ASSERT_EQ(Updater.Notes().size(), 1);
    EXPECT_TRUE(Updater.Notes()[0].startsWith(ExchangeInfos()[Case.Index].Name +
                                              QStringLiteral(": the balances could not be asked (")))
        << Updater.Notes()[0].toStdString();
    EXPECT_TRUE(Updater.Notes()[0].endsWith(QStringLiteral("); they stay unknown")));
    for (const std::string& V : Fake.Violations())
        ADD_FAILURE() << V;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, BalancesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TBalanceCase>& I) {
                             std::string N = I.param.Name;
                             for (char& C : N)
                                 if (!isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return N;
                         });

// An update asks for the balances once its entries are in the ledger; a load that failed asks nothing.
TEST_F(BalancesTest, AnUpdateAsksForTheBalancesAfterItsEntries) {
    auto K = std::make_shared<TFakeKraken>("k", TestBase64Secret);
    K->OrderPair = "XBTEUR"; // Kraken's own code for bitcoin: stored as BTC, as its exports are read
    K->AddOrders(3);
    K->Balances = {{"XXBT", "1.0"}};
    Use(exKraken, K->BaseURL());
    Updater.RefreshExchanges();
    Wait();
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    ASSERT_EQ(Ledger.TradesList.Count(), 3);
    EXPECT_EQ(Ledger.TradesList[0]->SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(Ledger.TradesList[0]->SymbolRight, QStringLiteral("EUR"));
    ASSERT_EQ(View.Asked.size(), 1u);
    EXPECT_EQ(View.Asked[0].Coins.at(QStringLiteral("BTC")), 1.0L);
    // The balance request came last.
    ASSERT_FALSE(K->Server.Requests().empty());
    EXPECT_EQ(K->Server.Requests().back().Path, "/0/private/Balance");

    View.Asked.clear();
    K->Server.OnRequest([](const TRecordedRequest&) { return TFakeReply{503, "maintenance", "text/plain"}; });
    Updater.RefreshExchanges();
    Wait();
    EXPECT_GT(Updater.Errors().Count(), 0);
    EXPECT_TRUE(View.Asked.empty());
}

// A ledger filled through the API alone, orders and movements together, agrees with what the exchange
// says the account holds: deposits, a withdrawal with its network fee, a staking reward in its staked
// wallet, and three trades with their fees.
TEST_F(BalancesTest, ALedgerFilledThroughTheApiAgreesWithTheExchangesBalances) {
    auto K = std::make_shared<TFakeKraken>("k", TestBase64Secret);
    const double T0 = 1514768000; // before the orders of AddOrders
    K->AddLedgerRow({"L1", "R1", T0 + 0.5, "deposit", "", "ZEUR", "1000.0000"});
    K->AddLedgerRow({"L2", "R2", T0 + 1.5, "deposit", "", "XETH", "1.0000000000"});
    K->AddLedgerRow({"L3", "R3", T0 + 2.5, "deposit", "", "XXBT", "1.0000000000"});
    K->AddLedgerRow({"L4", "R4", T0 + 3.5, "withdrawal", "", "XXBT", "-0.5000000000", "0.0005000000"});
    K->AddLedgerRow({"L5", "R5", T0 + 4.5, "staking", "", "DOT.S", "0.1000000000"});
    K->AddOrders(3); // sell 2 ETH, buy 2 ETH twice, at 50 EUR with 0.26 EUR fees
    K->Balances = {
        {"ZEUR", "899.2200"}, {"XETH", "3.0000000000"}, {"XXBT", "0.4995000000"}, {"DOT.S", "0.1000000000"}};
    Use(exKraken, K->BaseURL());
    Updater.RefreshExchanges();
    Wait();
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    ASSERT_EQ(View.Asked.size(), 1u);
    const TBalanceCheck Check = CheckBalances(Ledger, View.Asked);
    EXPECT_EQ(Check.Exchanges[0].Text(), QStringLiteral("Kraken: 4 coins agree, 0 differ"));
    EXPECT_TRUE(Check.MissingHistory.isEmpty()) << Check.MissingHistory.join(u'\n').toStdString();
    EXPECT_TRUE(K->Violations().empty());
}

} // namespace
