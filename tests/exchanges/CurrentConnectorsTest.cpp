#include "core/LedgerQueries.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "util/TextParsing.h"

#include "support/FakeCurrentExchanges.h"
#include "support/FakeLedgerListener.h"
#include "support/RecordedWaits.h"
#include "support/UseCurrentExchange.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

const long long FirstMs = RecentFillsMs();

std::unique_ptr<TFakeCurrentExchange> NewFake(int Index) {
    switch (Index) {
    case exCoinbase:
        return std::make_unique<TFakeCoinbase>(TestCoinbaseKeyName, TestCoinbaseKey().PublicPem);
    case exKuCoin:
        return std::make_unique<TFakeKuCoinHf>("k", "s", "phrase");
    case exPoloniex:
        return std::make_unique<TFakePoloniex>("k", "s");
    case exBitfinex:
        return std::make_unique<TFakeBitfinexV2>("k", "s");
    default:
        return std::make_unique<TFakeBitstampV2>("k", "s");
    }
}

class CurrentConnectorsTest : public ::testing::Test {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};
    TBackgroundWork Work;
    TLogger Logger{Work, {}};
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdateView View;
    TExchangeUpdater Updater{Ledger, Work, Logger, Exchanges, View};
    TServiceURLs Saved = ServiceURLs();
    std::unique_ptr<TFakeCurrentExchange> Fake;

    void SetUp() override {
        SetFIATCurrency(QStringLiteral("EUR"));
        Exchanges = CreateExchanges(ExchangeLoaders(Updater));
    }
    void TearDown() override {
        ServiceURLs() = Saved;
        if (Fake && !RefusalsExpected)
            for (const std::string& V : Fake->Violations())
                ADD_FAILURE() << V;
    }
    bool RefusalsExpected = false;

    // The exchange on its current API, pointed at a new fake, with the fake's credentials (or a
    // wrong secret).
    TFakeCurrentExchange& Use(int Index, bool WrongSecret = false, const char* Pairs = "btc-usdt") {
        Fake = NewFake(Index);
        ServiceURLs().SetExchangeURL(Index, Fake->BaseURL());
        for (int I = 0; I < ExchangeCount; ++I)
            Exchanges[I]->SetEnabled(I == Index);
        TExchangeData& E = *Exchanges[Index];
        E.SetAPI(TExchangeAPI::Current);
        E.SetAPIKey(QStringLiteral("k"));
        E.SetSecretKey(WrongSecret ? QStringLiteral("wrong") : QStringLiteral("s"));
        if (Index == exCoinbase) {
            E.SetAPIKey(QString::fromLatin1(TestCoinbaseKeyName));
            E.SetSecretKey(QString::fromStdString(WrongSecret ? NewEcP256Key().PrivatePem
                                                              : TestCoinbaseKey().PrivatePem));
        }
        E.SetPassphrase(QStringLiteral("phrase"));
        E.SetPairs(QString::fromLatin1(Pairs));
        EXPECT_TRUE(E.HasInfo());
        return *Fake;
    }
    bool Run() {
        Updater.RefreshExchanges();
        QElapsedTimer T;
        T.start();
        while (Updater.IsRunning() && T.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !Updater.IsRunning();
    }
    int Count(const char* Exchange) const {
        return ExchangeTradeCount(Ledger, QString::fromLatin1(Exchange));
    }
};

struct TPagingCase {
    int Index;
    int Fills; // enough for at least three pages of the exchange's size
};

// The case's fills of BTC-USDT, and for KuCoin, which is asked pair by pair, 30 of ETH-BTC too; how
// many entries they make.
int AddPagingFills(TFakeCurrentExchange& F, const TPagingCase& C) {
    F.AddFills(MakeFakeFills(C.Fills, 1, FirstMs, "BTC", "USDT"));
    if (C.Index != exKuCoin)
        return C.Fills;
    F.AddFills(MakeFakeFills(30, 100001, FirstMs + 500, "ETH", "BTC"));
    return C.Fills + 30;
}
const TPagingCase PagingCases[] = {
    {exCoinbase, 250}, {exKuCoin, 250}, {exPoloniex, 2500}, {exBitfinex, 5100}, {exBitstamp, 2100}};

} // namespace

TEST_F(CurrentConnectorsTest, LoadPageAndResyncWithoutDuplicates) {
    for (const TPagingCase& C : PagingCases) {
        SCOPED_TRACE(ExchangeInfos()[C.Index].Name.toStdString());
        const QString Exchange = ExchangeInfos()[C.Index].Name;
        TFakeCurrentExchange& F = Use(C.Index, false, "btc-usdt, ETH/BTC");
        const int Expected = AddPagingFills(F, C);
        ASSERT_TRUE(Run());
        EXPECT_EQ(Updater.Errors().Texts(), QString());
        EXPECT_EQ(ExchangeTradeCount(Ledger, Exchange), Expected);
        EXPECT_GE(F.Pages(), 3);
        // Again: nothing new, nothing twice.
        ASSERT_TRUE(Run());
        EXPECT_EQ(ExchangeTradeCount(Ledger, Exchange), Expected);
        // Two new fills after the newest: exactly those are added.
        F.AddFills(MakeFakeFills(2, 900001, FirstMs + (C.Fills + 10) * 1000LL, "BTC", "USDT"));
        ASSERT_TRUE(Run());
        EXPECT_EQ(ExchangeTradeCount(Ledger, Exchange), Expected + 2);
        EXPECT_EQ(Updater.Errors().Texts(), QString());
        for (const std::string& V : F.Violations())
            ADD_FAILURE() << V;
        Ledger.ClearTrades();
    }
    Fake.reset();
}

TEST_F(CurrentConnectorsTest, FieldsOfOneFill) {
    // A sell of 0.03 BTC at 102.5 USDT, fee 0.002 in USDT, at 2024-01-01 00:00:02.123 UTC.
    struct Case {
        int Index;
        QString OrderId;
        QString FeeSymbol;
        long long Timestamp;
    };
    const Case Cases[] = {
        {exCoinbase, QStringLiteral("t-3"), QStringLiteral("USDT"), FirstMs + 2000},
        {exKuCoin, QStringLiteral("900000000003"), QStringLiteral("USDT"), FirstMs + 2000},
        {exPoloniex, QStringLiteral("3"), QStringLiteral("USDT"), FirstMs + 2000},
        {exBitfinex, QStringLiteral("3"), QStringLiteral("USDT"), FirstMs + 2000},
        // Bitstamp's dates come to the second, its fee in the quote currency.
        {exBitstamp, QStringLiteral("3"), QStringLiteral("USDT"), (FirstMs + 2000) / 1000 * 1000},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(ExchangeInfos()[C.Index].Name.toStdString());
        TFakeCurrentExchange& F = Use(C.Index);
        std::vector<TFakeFill> Fills = MakeFakeFills(3, 1, FirstMs, "BTC", "USDT");
        Fills[2].FeeCurrency = "USDT";
        if (C.Index == exCoinbase)
            Fills[2].Id = 3; // placed in base units (every fifth is in quote units)
        F.AddFills(Fills);
        ASSERT_TRUE(Run());
        ASSERT_EQ(Ledger.TradesList.Count(), 3);
        const TTradeData* T = nullptr;
        Ledger.TradesList.ForEach([&](int, const TTradeData* E) {
            if (E->OrderId == C.OrderId)
                T = E;
        });
        ASSERT_NE(T, nullptr);
        EXPECT_EQ(T->Exchange, ExchangeInfos()[C.Index].Name);
        EXPECT_EQ(T->SymbolLeft, QStringLiteral("BTC"));
        EXPECT_EQ(T->SymbolRight, QStringLiteral("USDT"));
        EXPECT_TRUE(T->IsBuyer); // the third of MakeFakeFills is a buy
        EXPECT_EQ(T->Qty, 0.03L);
        EXPECT_EQ(T->Price, 102.5L);
        EXPECT_EQ(T->CommissionQty, 0.002L);
        EXPECT_EQ(T->CommissionSymbol, C.FeeSymbol);
        EXPECT_EQ(T->Timestamp, C.Timestamp);
        EXPECT_NEAR(T->Date, UTCToLocal(UnixDateDelta + C.Timestamp / 86400000.0), 1e-9);
        // The second fill is a sell.
        const TTradeData* Sell = Ledger.TradesList[1];
        EXPECT_FALSE(Sell->IsBuyer);
        EXPECT_EQ(Sell->Qty, 0.02L);
        Ledger.ClearTrades();
    }
}

TEST_F(CurrentConnectorsTest, RefusedSignatureIsRecordedInTheExchangesWords) {
    struct Case {
        int Index;
        const char* Text;
    };
    const Case Cases[] = {{exCoinbase, "Coinbase: Unauthorized"},
                          {exKuCoin, "KuCoin: Invalid KC-API-SIGN"},
                          {exPoloniex, "Poloniex: Signature verification failed"},
                          {exBitfinex, "Bitfinex: apikey: digest invalid"},
                          {exBitstamp, "Bitstamp: Invalid signature"}};
    RefusalsExpected = true;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        TFakeCurrentExchange& F = Use(C.Index, true);
        F.AddFills(MakeFakeFills(5, 1, FirstMs, "BTC", "USDT"));
        ASSERT_TRUE(Run());
        EXPECT_EQ(Updater.Errors().Texts(), QString::fromLatin1(C.Text));
        EXPECT_EQ(Ledger.TradesList.Count(), 0);
        EXPECT_EQ(F.Violations().size(), 1u);
    }
}

TEST_F(CurrentConnectorsTest, AFailedPageAddsNothingAndTheNextUpdateStartsAgain) {
    for (const TPagingCase& C : PagingCases) {
        SCOPED_TRACE(ExchangeInfos()[C.Index].Name.toStdString());
        TFakeCurrentExchange& F = Use(C.Index, false, "btc-usdt, ETH/BTC");
        const int Expected = AddPagingFills(F, C);
        F.FailAfterPages(2);
        ASSERT_TRUE(Run());
        EXPECT_TRUE(Updater.Errors().Texts().startsWith(ExchangeInfos()[C.Index].Name + QStringLiteral(": ")))
            << Updater.Errors().Texts().toStdString();
        EXPECT_EQ(Ledger.TradesList.Count(), 0);
        F.FailAfterPages(-1);
        ASSERT_TRUE(Run());
        EXPECT_EQ(Ledger.TradesList.Count(), Expected);
        Ledger.ClearTrades();
    }
}

// A service busy for a moment in the middle of a paged load: a 429 with Retry-After, then a 503
// without. Each costs a wait and a request signed anew (the fakes refuse a nonce or token used
// before), not the update.
TEST_F(CurrentConnectorsTest, ABusyMomentCostsAWaitNotTheUpdate) {
    for (const TPagingCase& C : PagingCases) {
        SCOPED_TRACE(ExchangeInfos()[C.Index].Name.toStdString());
        TFakeCurrentExchange& F = Use(C.Index, false, "btc-usdt, ETH/BTC");
        const int Expected = AddPagingFills(F, C);
        F.AnswerOnce(2, {429,
                         R"({"code":429,"msg":"Too many requests"})",
                         "application/json",
                         false,
                         {{"Retry-After", "1"}}});
        F.AnswerOnce(4, {503, "<html><body>Service Temporarily Unavailable</body></html>", "text/html"});
        TRecordedWaits Waits;
        ASSERT_TRUE(Run());
        EXPECT_EQ(Updater.Errors().Texts(), QString());
        EXPECT_EQ(Ledger.TradesList.Count(), Expected);
        // The two waits of the busy moment, among the pace the exchange's request limit asks of a first
        // load of its movements, each under a second.
        const std::vector<int> W = Waits.Waits();
        EXPECT_EQ(std::count(W.begin(), W.end(), 1000), 2);
        EXPECT_TRUE(std::all_of(W.begin(), W.end(), [](int Ms) { return Ms <= 1000; }));
        // Asked again with a new nonce or token (the others sign a time, which the wait moves on).
        const char* const Once = C.Index == exCoinbase   ? "Authorization"
                                 : C.Index == exBitfinex ? "bfx-nonce"
                                 : C.Index == exBitstamp ? "X-Auth-Nonce"
                                                         : nullptr;
        if (Once) {
            std::set<std::string> Seen;
            for (const TRecordedRequest& R : F.Server.Requests())
                EXPECT_TRUE(Seen.insert(R.Header(Once)).second) << Once << " sent twice";
        }
        ASSERT_TRUE(Run());
        EXPECT_EQ(Ledger.TradesList.Count(), Expected);
        for (const std::string& V : F.Violations())
            ADD_FAILURE() << V;
        Ledger.ClearTrades();
    }
}

TEST_F(CurrentConnectorsTest, AFillHeldFromTheLegacyAPIIsNotAddedAgain) {
    // Loaded through the legacy API: to the second, with its own ids.
    TFakeCurrentExchange& F = Use(exBitfinex);
    std::vector<TFakeFill> Fills = MakeFakeFills(4, 501, FirstMs, "BTC", "USD");
    // Two equal fills in one second: the ledger holds one of them.
    Fills[3] = Fills[2];
    Fills[3].Id = 504;
    F.AddFills(Fills);
    for (int I = 0; I < 3; ++I) {
        auto T = std::make_unique<TTradeData>();
        T->Init();
        T->Exchange = QStringLiteral("Bitfinex");
        T->OrderId = QString::number(31 + I); // the legacy API's numbers
        T->Date = UTCToLocal(UnixSecondsToDateTime(Fills[I].Ms / 1000));
        T->Timestamp = Fills[I].Ms / 1000;
        T->SymbolLeft = QStringLiteral("BTC");
        T->SymbolRight = QStringLiteral("USD");
        T->IsBuyer = Fills[I].Buy;
        T->Qty = ParseFloat(QString::fromStdString(Fills[I].Qty));
        T->Price = ParseFloat(QString::fromStdString(Fills[I].Price));
        Ledger.AddTrade(std::move(T), false);
    }
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    ASSERT_EQ(Count("Bitfinex"), 4);
    EXPECT_EQ(Ledger.TradesList.Last()->OrderId, QStringLiteral("504"));
}

// Bitfinex writes Tether as UST and USDC as UDC, a rebate as a fee above 0, and lists margin and
// derivative fills beside spot ones.
TEST_F(CurrentConnectorsTest, BitfinexCodesRebatesAndMarginFills) {
    TFakeCurrentExchange& F = Use(exBitfinex);
    std::vector<TFakeFill> Fills = MakeFakeFills(7, 1, FirstMs, "BTC", "USDT");
    Fills[1].Fee = "-0.5"; // a maker rebate: paid -0.5
    Fills[1].FeeCurrency = "USDT";
    Fills[2].Quote = "USDC";
    Fills[2].FeeCurrency = "USDC";
    Fills[3].OrderType = "LIMIT"; // margin
    Fills[4].OrderType = "MARKET";
    Fills[5].Base = "BTCF0"; // a perpetual contract
    Fills[5].Quote = "USTF0";
    Fills[5].OrderType = "LIMIT";
    F.AddFills(Fills);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    ASSERT_EQ(Ledger.TradesList.Count(), 4);
    struct Expected {
        const char* Quote;
        TExtended Fee;
        const char* FeeSymbol;
    };
    const Expected Rows[] = {
        {"USDT", 0.002L, "BTC"}, {"USDT", -0.5L, "USDT"}, {"USDC", 0.002L, "USDC"}, {"USDT", 0.002L, "BTC"}};
    for (int I = 0; I < 4; ++I) {
        const TTradeData& T = *Ledger.TradesList[I];
        EXPECT_EQ(T.SymbolLeft, QStringLiteral("BTC")) << I;
        EXPECT_EQ(T.SymbolRight, QString::fromLatin1(Rows[I].Quote)) << I;
        EXPECT_EQ(T.CommissionQty, Rows[I].Fee) << I;
        EXPECT_EQ(T.CommissionSymbol, QString::fromLatin1(Rows[I].FeeSymbol)) << I;
    }
    EXPECT_EQ(Updater.Notes(), QStringList({QStringLiteral("Bitfinex: 2 margin fills not loaded"),
                                            QStringLiteral("Bitfinex: 1 derivative fill not loaded")}));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 4);
}

// Poloniex's pages may hold the oldest or the newest fills of a window: 2500 fills, several of them in
// one millisecond, come in whole and once either way.
TEST_F(CurrentConnectorsTest, PoloniexReadsEveryFillWhateverThePageOrder) {
    for (const bool NewestFirst : {false, true}) {
        SCOPED_TRACE(NewestFirst ? "newest first" : "oldest first");
        auto& F = static_cast<TFakePoloniex&>(Use(exPoloniex));
        F.NewestFirst = NewestFirst;
        std::vector<TFakeFill> Fills = MakeFakeFills(2500, 1, FirstMs, "BTC", "USDT");
        for (size_t I = 1200; I < 1210; ++I)
            Fills[I].Ms = Fills[1200].Ms; // ten fills of one order in one millisecond
        F.AddFills(Fills);
        ASSERT_TRUE(Run());
        EXPECT_EQ(Updater.Errors().Texts(), QString());
        EXPECT_EQ(Ledger.TradesList.Count(), 2500);
        std::set<QString> Ids;
        for (int I = 0; I < Ledger.TradesList.Count(); ++I)
            Ids.insert(Ledger.TradesList[I]->OrderId);
        EXPECT_EQ(Ids.size(), 2500u);
        ASSERT_TRUE(Run());
        EXPECT_EQ(Ledger.TradesList.Count(), 2500);
        Ledger.ClearTrades();
    }
}

// Bitstamp's documented transaction types, times with microseconds, and since_id answered with or
// without the transaction it names.
TEST_F(CurrentConnectorsTest, BitstampTypesAndSinceId) {
    for (const bool Inclusive : {true, false}) {
        SCOPED_TRACE(Inclusive ? "since_id comes back" : "since_id does not come back");
        auto& F = static_cast<TFakeBitstampV2&>(Use(exBitstamp));
        F.SinceInclusive = Inclusive;
        std::vector<TFakeFill> Fills = MakeFakeFills(1500, 1, FirstMs, "BTC", "EUR");
        const struct {
            size_t At;
            const char* Type;
            bool In;
        } Others[] = {{10, "0", true},  {11, "1", false},  {12, "14", false},
                      {13, "25", true}, {14, "26", false}, {15, "27", true},
                      {16, "32", true}, {17, "35", false}, {18, "99", true}};
        for (const auto& O : Others) {
            Fills[O.At].OrderType = O.Type;
            Fills[O.At].Base = "ETH";
            Fills[O.At].Buy = O.In;
        }
        F.AddFills(Fills);
        ASSERT_TRUE(Run());
        EXPECT_EQ(Updater.Errors().Texts(), QString());
        // Trades, the deposit, the withdrawal and the two rewards; transfers and staking moves are no
        // entries, nor is the undocumented type.
        EXPECT_EQ(Ledger.TradesList.Count(), 1500 - 5);
        QStringList Rewards;
        for (int I = 0; I < Ledger.TradesList.Count(); ++I) {
            const TTradeData& T = *Ledger.TradesList[I];
            EXPECT_FALSE(T.SymbolLeft.isEmpty());
            EXPECT_GT(T.Qty, 0);
            if (!T.Comment.isEmpty()) {
                EXPECT_TRUE(T.IsDeposit);
                EXPECT_EQ(T.SymbolLeft, QStringLiteral("ETH"));
                Rewards << T.Comment;
            }
        }
        EXPECT_EQ(Rewards,
                  QStringList({QStringLiteral("staking reward"), QStringLiteral("referral reward")}));
        // Two new transactions: exactly those.
        F.AddFills(MakeFakeFills(2, 5001, FirstMs + 2000 * 1000LL, "BTC", "EUR"));
        ASSERT_TRUE(Run());
        EXPECT_EQ(Ledger.TradesList.Count(), 1500 - 5 + 2);
        ASSERT_TRUE(Run());
        EXPECT_EQ(Ledger.TradesList.Count(), 1500 - 5 + 2);
        Ledger.ClearTrades();
    }
}

// KuCoin answers windows of at most seven days and keeps three months: a first update reaches back as
// far as that (and says so), a later one walks back over a gap of weeks to the newest fill held.
TEST_F(CurrentConnectorsTest, KuCoinWalksBackInWeeks) {
    TFakeCurrentExchange& F = Use(exKuCoin);
    const long long Now = QDateTime::currentMSecsSinceEpoch();
    const auto DaysAgo = [Now](double Days) { return Now - static_cast<long long>(Days * 86400000.0); };
    std::vector<TFakeFill> Fills = MakeFakeFills(33, 1, 0, "BTC", "USDT");
    for (size_t I = 0; I < Fills.size(); ++I)
        Fills[I].Ms = DaysAgo(100.3 - 2.5 * static_cast<double>(I)); // from 100 days ago to 20
    F.AddFills(Fills);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    EXPECT_EQ(Ledger.TradesList.Count(), 28); // the five older than three months are gone at KuCoin
    EXPECT_EQ(Updater.Notes(),
              QStringList({QStringLiteral("KuCoin: KuCoin keeps fills for three months; import its trade "
                                          "history export for older ones")}));
    std::vector<TFakeFill> Later = MakeFakeFills(4, 101, 0, "BTC", "USDT");
    const double Ages[] = {15, 10, 5, 1};
    for (size_t I = 0; I < Later.size(); ++I)
        Later[I].Ms = DaysAgo(Ages[I]);
    F.AddFills(Later);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    EXPECT_EQ(Ledger.TradesList.Count(), 32);
    EXPECT_TRUE(Updater.Notes().isEmpty());
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 32);
}

// A Coinbase key of the portal's default kind, Ed25519, pasted as it is shown: the fake checks each
// EdDSA token with the public key.
TEST_F(CurrentConnectorsTest, CoinbaseWithAnEd25519Key) {
    const TTestEdKey Key = NewEd25519Key();
    Use(exCoinbase);
    Fake = std::make_unique<TFakeCoinbase>(TestCoinbaseKeyName, Key.PublicPem);
    ServiceURLs().SetExchangeURL(exCoinbase, Fake->BaseURL());
    Exchanges[exCoinbase]->SetSecretKey(QString::fromStdString(Key.PortalSecret));
    Fake->AddFills(MakeFakeFills(150, 1, FirstMs, "BTC", "USDT"));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    EXPECT_EQ(Ledger.TradesList.Count(), 150);
}

// Coinbase adjusts fills with REVERSAL and CORRECTION rows that share the fill's trade_id (entry_id is
// their own). A reversal takes its fill back; a correction replaces it; neither is dropped as a
// duplicate nor booked as another fill on the same side.
TEST_F(CurrentConnectorsTest, CoinbaseReversalsAndCorrections) {
    TFakeCurrentExchange& F = Use(exCoinbase);
    std::vector<TFakeFill> Fills = MakeFakeFills(12, 1, FirstMs, "BTC", "USDT");
    Fills[6].OrderType = "REVERSAL:2";
    Fills[6].Buy = !Fills[1].Buy;
    Fills[7].OrderType = "CORRECTION:3";
    Fills[7].Buy = Fills[2].Buy;
    Fills[7].Qty = "0.09"; // the corrected quantity
    Fills[8].OrderType = "CORRECTION:4";
    Fills[8].Buy = Fills[3].Buy;
    Fills[8].Qty = "0.08";
    Fills[9].OrderType = "REVERSAL:4";
    Fills[10].OrderType = "REVERSAL:999"; // of a fill nowhere to be found
    Fills[11].OrderType = "SYNTHETIC";
    F.AddFills(Fills);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    // Fills 1 to 6; 2 taken back; 3 taken back and booked anew; 4 taken back (once) and booked anew;
    // the synthetic fill.
    EXPECT_EQ(Ledger.TradesList.Count(), 6 + 1 + 2 + 2 + 1);
    TExtended Btc = 0, Expected = 0;
    for (int I = 0; I < Ledger.TradesList.Count(); ++I) {
        const TTradeData& T = *Ledger.TradesList[I];
        Btc += T.IsBuyer ? T.Qty : -T.Qty;
    }
    for (const size_t I : {0, 4, 5, 7, 8, 11}) {
        const TExtended Q = ParseFloat(QString::fromStdString(Fills[I].Qty));
        Expected += Fills[I].Buy ? Q : -Q;
    }
    EXPECT_NEAR(static_cast<double>(Btc), static_cast<double>(Expected), 1e-12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 12);
}
