#include "core/LedgerQueries.h"
#include "exchanges/BinanceConnector.h"
#include "exchanges/BitfinexLegacyConnector.h"
#include "exchanges/BitstampConnector.h"
#include "exchanges/CexConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/GdaxConnector.h"
#include "exchanges/KrakenConnector.h"
#include "exchanges/KuCoinLegacyConnector.h"
#include "exchanges/PoloniexLegacyConnector.h"

#include "support/FakeExchanges.h"
#include "support/FakeLedgerListener.h"
#include "support/RecordedWaits.h"
#include "support/SampleLedgers.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

using TJsonT = nlohmann::ordered_json;

struct TShownNote {
    QString Name, Title, Body;
};

class MoreConnectorsTest : public ::testing::Test {
  protected:
    TFakeHttpServer Fake;
    TFakeListener Host;
    TLedger Ledger{Host};
    TBackgroundWork Work;
    TLogger Logger{Work, {}};
    TExchangeUpdater::TExchanges Exchanges;
    TExchangeUpdateView View;
    TExchangeUpdater Updater{Ledger, Work, Logger, Exchanges, View};
    TServiceURLs Saved = ServiceURLs();
    std::vector<std::string> Violations;

    void SetUp() override {
        SetFIATCurrency(QStringLiteral("EUR"));
        std::array<TExchangeRefreshProc, ExchangeCount> Procs;
        Procs.fill({});
        Procs[exBitfinex] = [this] { LoadBitfinexTrades(Updater); };
        Procs[exBitstamp] = [this] { LoadBitstampTrades(Updater); };
        Procs[exCEX] = [this] { LoadCexTrades(Updater); };
        Procs[exGDAX] = [this] { LoadGdaxTrades(Updater); };
        Procs[exKuCoin] = [this] { LoadKuCoinTrades(Updater); };
        Procs[exPoloniex] = [this] { LoadPoloniexTrades(Updater); };
        Procs[exBinance] = [this] { LoadBinanceTrades(Updater); };
        Procs[exKraken] = [this] { LoadKrakenTrades(Updater); };
        Exchanges = CreateExchanges(Procs);
        // The connectors the exchanges were first built for.
        for (int I = 0; I < ExchangeCount; ++I)
            if (HasAPIChoice(I))
                Exchanges[I]->SetAPI(TExchangeAPI::Legacy);
        ServiceURLs() = TServiceURLs::AllAt(Fake.BaseURL());
    }
    void TearDown() override {
        ServiceURLs() = Saved;
        for (const std::string& V : Violations)
            ADD_FAILURE() << V;
    }
    void Configure(int Index, const char* Key, const char* Secret, const char* Extra1 = "",
                   const char* Pairs = "") {
        TExchangeData& E = *Exchanges[Index];
        E.SetAPIKey(QString::fromUtf8(Key));
        E.SetSecretKey(QString::fromUtf8(Secret));
        E.SetExtraField1(QString::fromUtf8(Extra1));
        E.SetPairs(QString::fromUtf8(Pairs));
    }
    void Only(int Index) {
        for (int I = 0; I < ExchangeCount; ++I)
            Exchanges[I]->SetEnabled(I == Index);
    }
    bool Run() {
        Updater.RefreshExchanges();
        QElapsedTimer T;
        T.start();
        while (Updater.IsRunning() && T.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !Updater.IsRunning();
    }
    void Check(bool Ok, const std::string& What) {
        if (!Ok)
            Violations.push_back(What);
    }
};

} // namespace

TEST_F(MoreConnectorsTest, BitfinexSinceTimestampAndAbsoluteFee) {
    Fake.OnRequest([&](const TRecordedRequest& R) {
        Check(R.Method == "POST" && R.Path == "/v1/mytrades", "Bitfinex: POST /v1/mytrades");
        const std::string Payload =
            QByteArray::fromBase64(QByteArray::fromStdString(R.Header("X-BFX-PAYLOAD"))).toStdString();
        const TJsonT P = TJsonT::parse(Payload);
        Check(R.Header("X-BFX-APIKEY") == "fk", "Bitfinex: key header");
        Check(R.Header("X-BFX-SIGNATURE") == HmacHex("SHA384", "fs", R.Header("X-BFX-PAYLOAD")),
              "Bitfinex: signature over the Base64 payload");
        const auto Form = SplitForm(R.Body);
        Check(Form.size() == 3 && Form[0].first == "nonce" && Form[1].first == "symbol" &&
                  Form[2].first == "timestamp",
              "Bitfinex: form order " + R.Body);
        Check(P["request"] == "/v1/mytrades" && P["symbol"] == Form[1].second &&
                  P["timestamp"] == Form[2].second,
              "Bitfinex: payload members " + Payload);
        const std::string Since = Form[2].second;
        TJsonT Trades = TJsonT::array();
        if (Since == "0" || Since == "1514800000")
            Trades.push_back({{"tid", 11},
                              {"type", "Buy"},
                              {"timestamp", "1514800000.0"},
                              {"amount", "0.5"},
                              {"price", "14000"},
                              {"fee_currency", "USD"},
                              {"fee_amount", "-7.0"}});
        return TFakeReply{200, Trades.dump()};
    });
    Configure(exBitfinex, "fk", "fs", "", "btc/usd");
    Only(exBitfinex);
    ASSERT_TRUE(Run());
    ASSERT_EQ(Ledger.TradesList.Count(), 1);
    const TTradeData& T = *Ledger.TradesList[0];
    EXPECT_EQ(T.SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(T.SymbolRight, QStringLiteral("USD"));
    EXPECT_EQ(T.CommissionQty, 7);
    EXPECT_EQ(T.Timestamp, 1514800000);
    EXPECT_NE(SplitForm(Fake.Requests()[0].Body)[1].second.find("btcusd"), std::string::npos);
    // The next load asks from that second itself; the trade comes back and is not added twice.
    ASSERT_TRUE(Run());
    EXPECT_EQ(SplitForm(Fake.Requests().back().Body)[2].second, "1514800000");
    EXPECT_EQ(Ledger.TradesList.Count(), 1);
}

// The legacy APIs refuse a nonce used before: a request asked again after a 429 carries a new one.
TEST_F(MoreConnectorsTest, ALegacyRequestAskedAgainCarriesANewNonce) {
    size_t Asked = 0;
    Fake.OnRequest([&](const TRecordedRequest&) {
        if (Asked++ == 0)
            return TFakeReply{
                429, R"({"error":"ERR_RATE_LIMIT"})", "application/json", false, {{"Retry-After", "1"}}};
        return TFakeReply{200, "[]"};
    });
    Configure(exBitfinex, "fk", "fs", "", "btc/usd");
    Only(exBitfinex);
    TRecordedWaits Waits;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Waits.Waits(), std::vector<int>{1000});
    ASSERT_EQ(Fake.Requests().size(), 2u);
    const auto Nonce = [&](size_t I) { return SplitForm(Fake.Requests()[I].Body)[0].second; };
    EXPECT_LT(std::stoll(Nonce(0)), std::stoll(Nonce(1)));
}

TEST_F(MoreConnectorsTest, SincePointComesFromTheDateOfEntriesTypedOrImported) {
    // A row typed in the grid or imported from CSV holds its Timestamp in milliseconds; the next load
    // must still ask from the entry's own UTC second (Kraken: the second after it).
    struct Case {
        int Index;
        const char* Name;
        const char* Field;
        const char* Empty;
        const char* Expected;
    };
    const Case Cases[] = {
        {exKraken, "Kraken", "start", R"({"error":[],"result":{"closed":{},"ledger":{},"count":0}})",
         "1514800001"},
        {exBitfinex, "Bitfinex", "timestamp", "[]", "1514800000"},
    };
    for (const Case& C : Cases) {
        Ledger.ClearTrades();
        auto Typed = MakeEntry('B', UTCToLocal(UnixSecondsToDateTime(1514800000)), "ETH", "BTC", 1, 0.05L);
        Typed->Exchange = QString::fromUtf8(C.Name);
        Typed->Timestamp = 1514800000123LL;
        Ledger.AddTrade(std::move(Typed), false);
        std::string Sent;
        Fake.OnRequest([&](const TRecordedRequest& R) {
            for (const auto& [Name, Value] : SplitForm(R.Body))
                if (Name == C.Field)
                    Sent = Value;
            return TFakeReply{200, C.Empty};
        });
        Configure(C.Index, "k", QByteArray("s").toBase64().constData(), "", "eth/btc");
        Only(C.Index);
        ASSERT_TRUE(Run()) << C.Name;
        EXPECT_EQ(Sent, C.Expected) << C.Name;
    }
}

TEST_F(MoreConnectorsTest, ErrorAnswersThatAreNotJsonAreRecordedInWords) {
    // A refused key behind a proxy or a moved API answers with a page of HTML or plain text.
    const std::string Page = "<html><body>403 Forbidden: " + std::string(300, 'x') + "</body></html>";
    Fake.OnRequest([&](const TRecordedRequest&) { return TFakeReply{403, Page, "text/html"}; });
    const QString Expected = QStringLiteral("HTTP 403 ") + QString::fromStdString(Page).left(200);
    for (const int Index :
         {exBitstamp, exKraken, exKuCoin, exPoloniex, exBinance, exBitfinex, exCEX, exGDAX}) {
        Configure(Index, "k", QByteArray("s").toBase64().constData(), "extra", "eth/btc");
        Exchanges[Index]->SetExtraField2(QStringLiteral("extra"));
        Only(Index);
        ASSERT_TRUE(Run()) << Index;
        EXPECT_EQ(Updater.Errors().Texts().toStdString(),
                  (ExchangeInfos()[Index].Name + QStringLiteral(": ") + Expected).toStdString());
    }
}

TEST_F(MoreConnectorsTest, AnswersOfAnotherShapeWithoutAnErrorTextAreSaid) {
    Fake.Reply({200, R"({"unexpected":true})"});
    for (const int Index : {exBitstamp, exBitfinex, exCEX}) {
        Configure(Index, "k", "s", "extra", "eth/btc");
        Only(Index);
        ASSERT_TRUE(Run()) << Index;
        EXPECT_EQ(Updater.Errors().Texts(),
                  ExchangeInfos()[Index].Name + QStringLiteral(": Unexpected answer: {\"unexpected\":true}"));
        EXPECT_EQ(Ledger.TradesList.Count(), 0);
    }
}

TEST_F(MoreConnectorsTest, BitfinexPagesBackUntilTheHistoryIsComplete) {
    // 120 trades one second apart; the exchange answers at most 50, newest first, up to "until".
    const long long First = 1514800000;
    Fake.OnRequest([&](const TRecordedRequest& R) {
        const auto Form = SplitForm(R.Body);
        const TJsonT P = TJsonT::parse(
            QByteArray::fromBase64(QByteArray::fromStdString(R.Header("X-BFX-PAYLOAD"))).toStdString());
        const bool HasUntil = Form.size() == 4;
        Check(!HasUntil || (Form[3].first == "until" && P["until"] == Form[3].second),
              "Bitfinex: until in the form and the payload " + R.Body);
        long long Newest = First + 119;
        if (HasUntil)
            Newest = std::stoll(Form[3].second);
        TJsonT Trades = TJsonT::array();
        for (long long S = Newest; S >= First && Trades.size() < 50; --S)
            Trades.push_back({{"tid", S - First + 1},
                              {"type", "Sell"},
                              {"timestamp", std::to_string(S) + ".0"},
                              {"amount", "0.01"},
                              {"price", "14000"},
                              {"fee_currency", "USD"},
                              {"fee_amount", "-0.1"}});
        return TFakeReply{200, Trades.dump()};
    });
    Configure(exBitfinex, "fk", "fs", "", "btc/usd");
    Only(exBitfinex);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 120);
    const auto Requests = Fake.Requests();
    ASSERT_EQ(Requests.size(), 3u);
    EXPECT_EQ(SplitForm(Requests[1].Body)[3].second, std::to_string(First + 70) + ".0");
    EXPECT_EQ(SplitForm(Requests[2].Body)[3].second, std::to_string(First + 21) + ".0");
    // Three requests within a second still carry growing nonces.
    EXPECT_LT(std::stoll(SplitForm(Requests[0].Body)[0].second),
              std::stoll(SplitForm(Requests[1].Body)[0].second));
    EXPECT_LT(std::stoll(SplitForm(Requests[1].Body)[0].second),
              std::stoll(SplitForm(Requests[2].Body)[0].second));
    EXPECT_EQ(Updater.Errors().Count(), 0);
}

TEST_F(MoreConnectorsTest, BitstampTransactionsTransfersAndSinceId) {
    std::vector<TJsonT> All = {{{"id", 1},
                                {"type", "0"},
                                {"datetime", "2018-01-01 09:00:00"},
                                {"eur", "0"},
                                {"usd", "0"},
                                {"btc", "1"},
                                {"eth", "0"},
                                {"fee", "0"}},
                               {{"id", 2},
                                {"type", "14"},
                                {"datetime", "2018-01-01 10:00:00"},
                                {"eur", "0"},
                                {"usd", "0"},
                                {"btc", "0.1"},
                                {"eth", "0"},
                                {"fee", "0"}},
                               {{"id", 3},
                                {"type", "2"},
                                {"datetime", "2018-01-02 09:00:00"},
                                {"eur", "-1000"},
                                {"usd", "0"},
                                {"btc", "0.5"},
                                {"eth", "0"},
                                {"btc_eur", 2000},
                                {"fee", "2.5"}},
                               {{"id", 4},
                                {"type", "2"},
                                {"datetime", "2018-01-03 09:00:00"},
                                {"eur", "1000"},
                                {"usd", "0"},
                                {"btc", "-0.5"},
                                {"eth", "0"},
                                {"btc_eur", 2000},
                                {"fee", "2.5"}},
                               {{"id", 5},
                                {"type", "2"},
                                {"datetime", "2018-01-04 09:00:00"},
                                {"eur", "-10"},
                                {"usd", "0"},
                                {"btc", "0"},
                                {"eth", "0"},
                                {"xrp_eur", 0.5},
                                {"fee", "0.01"}},
                               {{"id", 6},
                                {"type", "1"},
                                {"datetime", "2018-01-05 09:00:00"},
                                {"eur", "0"},
                                {"usd", "0"},
                                {"btc", "0"},
                                {"eth", "-2"},
                                {"fee", "0"}}};
    std::vector<std::string> Since;
    Fake.OnRequest([&](const TRecordedRequest& R) {
        Check(R.Method == "POST" && R.Path == "/api/v2/user_transactions", "Bitstamp: path");
        const auto Form = SplitForm(R.Body);
        std::vector<std::string> Names;
        for (const auto& F : Form)
            Names.push_back(F.first);
        const bool HasSince = Names.size() == 6;
        Check(Names == (HasSince ? std::vector<std::string>{"key", "nonce", "signature", "since_id", "limit",
                                                            "sort"}
                                 : std::vector<std::string>{"key", "nonce", "signature", "limit", "sort"}),
              "Bitstamp: form " + R.Body);
        std::string Expected = HmacSha256Hex("ss", Form[1].second + "cust" + "sk");
        for (char& C : Expected)
            C = static_cast<char>(std::toupper(C));
        Check(Form[2].second == Expected, "Bitstamp: signature");
        Check(Form[HasSince ? 4 : 3].second == "1000" && Form[HasSince ? 5 : 4].second == "asc",
              "Bitstamp: limit and sort");
        Since.push_back(HasSince ? Form[3].second : "");
        TJsonT Page = TJsonT::array();
        for (const TJsonT& Tx : All)
            if (!HasSince || Tx["id"].get<long long>() >= std::stoll(Form[3].second))
                Page.push_back(Tx);
        return TFakeReply{200, Page.dump()};
    });
    Configure(exBitstamp, "sk", "ss", "cust");
    Only(exBitstamp);
    ASSERT_TRUE(Run());
    // The transfer makes no entry, nor does the XRP trade, whose amount the legacy reply does not
    // give: an entry without a quantity is left out (and said in the log).
    ASSERT_EQ(Ledger.TradesList.Count(), 4);
    const TTradeData& Deposit = *Ledger.TradesList[0];
    EXPECT_TRUE(Deposit.IsDeposit && Deposit.IsBuyer);
    EXPECT_EQ(Deposit.SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(Deposit.SymbolRight, QStringLiteral("EUR"));
    EXPECT_EQ(Deposit.Qty, 1);
    const TTradeData& Buy = *Ledger.TradesList[1];
    EXPECT_TRUE(Buy.IsBuyer);
    EXPECT_EQ(Buy.Qty, 0.5L);
    EXPECT_EQ(Buy.Price, 2000);
    EXPECT_EQ(Buy.SymbolRight, QStringLiteral("EUR"));
    EXPECT_FALSE(Ledger.TradesList[2]->IsBuyer);
    EXPECT_TRUE(Ledger.TradesList[3]->IsWithdrawal);
    EXPECT_EQ(Ledger.TradesList[3]->SymbolLeft, QStringLiteral("ETH"));
    // The next load asks from the newest transaction held, whatever the ledger's count.
    ASSERT_TRUE(Run());
    EXPECT_EQ(Since, (std::vector<std::string>{"", "6"}));
    EXPECT_EQ(Ledger.TradesList.Count(), 4);
}

TEST_F(MoreConnectorsTest, BitstampPagesBySinceIdWithGrowingNonces) {
    // 2 500 trades: pages of at most 1000 from since_id (which comes back itself), asked for within
    // the same second.
    const int Count = 2500;
    std::vector<std::pair<int, long long>> Asked; // since_id (0: none), nonce
    Fake.OnRequest([&](const TRecordedRequest& R) {
        const auto Form = SplitForm(R.Body);
        const int Since = Form[3].first == "since_id" ? std::stoi(Form[3].second) : 0;
        Asked.emplace_back(Since, std::stoll(Form[1].second));
        const int Offset = Since > 0 ? Since - 1 : 0;
        TJsonT Page = TJsonT::array();
        for (int I = Offset; I < Count && I < Offset + 1000; ++I)
            Page.push_back({{"id", I + 1},
                            {"type", "2"},
                            {"datetime", QDateTime::fromSecsSinceEpoch(1514800000LL + I, QTimeZone::utc())
                                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                             .toStdString()},
                            {"eur", "-10"},
                            {"usd", "0"},
                            {"btc", "0.001"},
                            {"eth", "0"},
                            {"btc_eur", 10000},
                            {"fee", "0.01"}});
        return TFakeReply{200, Page.dump()};
    });
    Configure(exBitstamp, "sk", "ss", "cust");
    Only(exBitstamp);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), Count);
    ASSERT_EQ(Asked.size(), 3u);
    for (size_t I = 0; I < Asked.size(); ++I) {
        EXPECT_EQ(Asked[I].first, static_cast<int>(I) * 999 + (I > 0 ? 1 : 0));
        if (I > 0) {
            EXPECT_GT(Asked[I].second, Asked[I - 1].second) << "nonce of page " << I;
        }
    }
}

TEST_F(MoreConnectorsTest, CexStatusesFeesDatesAndFailedPair) {
    std::vector<std::string> Paths;
    std::vector<long long> DateFroms;
    bool FailFifth = true;
    Fake.OnRequest([&](const TRecordedRequest& R) {
        Paths.push_back(R.Path);
        Check(R.Method == "POST" && R.Header("Content-Type") == "application/json", "CEX: JSON POST");
        const TJsonT Body = TJsonT::parse(R.Body);
        std::vector<std::string> Names;
        for (auto It = Body.begin(); It != Body.end(); ++It)
            Names.push_back(It.key());
        Check(Names == std::vector<std::string>{"key", "signature", "nonce", "dateFrom"},
              "CEX: body order " + R.Body);
        std::string Expected = HmacSha256Hex("cs", Body["nonce"].get<std::string>() + "cust" + "ck");
        for (char& C : Expected)
            C = static_cast<char>(std::toupper(C));
        Check(Body["signature"] == Expected, "CEX: signature");
        DateFroms.push_back(Body["dateFrom"].get<long long>());
        if (R.Path == "/api/archived_orders/BTC/EUR") {
            return TFakeReply{200, TJsonT::array({{{"id", "1"},
                                                   {"status", "d"},
                                                   {"type", "buy"},
                                                   {"symbol1", "BTC"},
                                                   {"symbol2", "EUR"},
                                                   {"time", "2018-01-05T10:00:00.000Z"},
                                                   {"lastTx", "5"},
                                                   {"amount", "0.5"},
                                                   {"price", "12000"},
                                                   {"fa:EUR", "0.1"}},
                                                  {{"id", "2"},
                                                   {"status", "c"},
                                                   {"type", "buy"},
                                                   {"symbol1", "BTC"},
                                                   {"symbol2", "EUR"},
                                                   {"time", "2018-01-05T11:00:00.000Z"},
                                                   {"lastTx", "6"},
                                                   {"amount", "1"},
                                                   {"price", "12000"}},
                                                  {{"id", "3"},
                                                   {"status", "cd"},
                                                   {"type", "sell"},
                                                   {"symbol1", "BTC"},
                                                   {"symbol2", "EUR"},
                                                   {"time", "2018-01-05T12:00:00.000Z"},
                                                   {"lastTx", "7"},
                                                   {"amount", "1"},
                                                   {"remains", "0.25"},
                                                   {"price", "12500"},
                                                   {"tfa:EUR", "0.2"}}})
                                       .dump()};
        }
        if (R.Path == "/api/archived_orders/ETH/USD" && FailFifth)
            return TFakeReply{500, "down"};
        return TFakeReply{200, "[]"};
    });
    Configure(exCEX, "ck", "cs", "cust");
    Only(exCEX);
    ASSERT_TRUE(Run());
    ASSERT_EQ(Paths.size(), 5u); // the fifth pair failed: pairs 6 to 30 wait for the next load
    EXPECT_EQ(Paths[1], "/api/archived_orders/BTC/EUR");
    EXPECT_EQ(Updater.Errors().Texts(), QStringLiteral("CEX: 500 Internal Server Error"));
    EXPECT_EQ(DateFroms.front(), DateTimeToUnixSeconds(0) + 1); // negative: the zero date plus one second
    EXPECT_LT(DateFroms.front(), 0);
    // The orders of the pairs that answered wait too: kept, they would move the start past the
    // failed pair's older orders.
    EXPECT_EQ(Ledger.TradesList.Count(), 0);
    FailFifth = false;
    Paths.clear();
    DateFroms.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Paths.size(), 30u);
    EXPECT_EQ(DateFroms.front(), DateTimeToUnixSeconds(0) + 1); // the same start again
    ASSERT_EQ(Ledger.TradesList.Count(), 2); // "d" and "cd"; "c" was cancelled without a trade
    const TTradeData& Executed = *Ledger.TradesList[0];
    EXPECT_EQ(Executed.Qty, 0.5L);
    EXPECT_EQ(Executed.CommissionQty, 0.1L);
    EXPECT_EQ(Executed.CommissionSymbol, QStringLiteral("EUR"));
    EXPECT_EQ(Executed.Date, EncodeDateTime(QDate(2018, 1, 5), QTime(10, 0))); // kept in UTC
    const TTradeData& Partial = *Ledger.TradesList[1];
    EXPECT_EQ(Partial.Qty, 0.75L);
    EXPECT_EQ(Partial.CommissionQty, 0.2L);
    EXPECT_FALSE(Partial.IsBuyer);
    DateFroms.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(DateFroms.front(), DateTimeToUnixSeconds(EncodeDateTime(QDate(2018, 1, 5), QTime(12, 0))) + 1);
}

TEST_F(MoreConnectorsTest, GdaxPagesUntilTheNewestKnownFill) {
    const std::string Secret = QByteArray("gdax secret").toBase64().toStdString();
    auto Fill = [](int Id, const char* Side) {
        return TJsonT{{"trade_id", Id}, {"product_id", "ETH-BTC"},
                      {"side", Side},   {"created_at", "2018-01-0" + std::to_string(Id) + "T10:00:00.123Z"},
                      {"size", "1.5"},  {"price", "0.05"},
                      {"fee", "0.0001"}};
    };
    Fake.OnRequest([&](const TRecordedRequest& R) {
        if (R.Path == "/time")
            return TFakeReply{200, R"({"iso":"2018-01-10T00:00:00Z","epoch":1515542400.456})"};
        Check(R.Header("CB-ACCESS-KEY") == "gk" && R.Header("CB-ACCESS-PASSPHRASE") == "phrase" &&
                  R.Header("CB-ACCESS-TIMESTAMP") == "1515542400" &&
                  R.Header("User-Agent") == "gdax-node-client",
              "GDAX: headers");
        const std::string Prehash = "1515542400GET" + R.Target;
        unsigned char Mac[64];
        unsigned int Len = 0;
        const QByteArray Key = QByteArray::fromBase64(QByteArray::fromStdString(Secret));
        HMAC(EVP_sha256(), Key.constData(), static_cast<int>(Key.size()),
             reinterpret_cast<const unsigned char*>(Prehash.data()), Prehash.size(), Mac, &Len);
        Check(R.Header("CB-ACCESS-SIGN") ==
                  QByteArray(reinterpret_cast<const char*>(Mac), Len).toBase64().toStdString(),
              "GDAX: signature of " + Prehash);
        TFakeReply Reply{200, ""};
        if (R.Target == "/fills") {
            Reply.Body = TJsonT::array({Fill(9, "buy"), Fill(8, "sell")}).dump();
            Reply.Headers = {{"CB-AFTER", "77"}};
        } else if (R.Target == "/fills?after=77") {
            Reply.Body = TJsonT::array({Fill(7, "buy"), Fill(6, "buy"), Fill(5, "buy")}).dump();
        } else {
            Reply.Body = "[]";
        }
        return Reply;
    });
    Configure(exGDAX, "gk", Secret.c_str(), "phrase");
    Only(exGDAX);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 5); // the second page, asked "after" the first's cursor, has none
    const auto Fills = [&] {
        std::vector<std::string> Targets;
        for (const TRecordedRequest& R : Fake.Requests())
            if (R.Path == "/fills")
                Targets.push_back(R.Target);
        return Targets;
    };
    EXPECT_EQ(Fills(), (std::vector<std::string>{"/fills", "/fills?after=77"}));
    EXPECT_EQ(Fake.Requests().back().Target, "/accounts"); // the balances, last
    const TTradeData& T = *Ledger.TradesList[4];
    EXPECT_EQ(T.SymbolLeft, QStringLiteral("ETH"));
    EXPECT_EQ(T.SymbolRight, QStringLiteral("BTC"));
    EXPECT_EQ(T.CommissionSymbol, QStringLiteral("BTC"));
    // Nothing new: the first fill is the newest one held, and the load ends after one page.
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 5);
    EXPECT_EQ(Fills(), (std::vector<std::string>{"/fills", "/fills?after=77", "/fills"}));
    EXPECT_EQ(Updater.Errors().Count(), 0);
}

TEST_F(MoreConnectorsTest, KuCoinPagesSignatureAndBasicAuthentication) {
    std::vector<std::string> Pages;
    Fake.OnRequest([&](const TRecordedRequest& R) {
        Check(R.Method == "GET" && R.Path == "/v1/order/dealt", "KuCoin: GET /v1/order/dealt");
        const std::string Query = R.Target.substr(R.Target.find('?') + 1);
        const std::string Nonce = R.Header("KC-API-NONCE");
        const std::string ToSign = "/v1/order/dealt/" + Nonce + "/" + Query;
        const std::string Expected =
            HmacSha256Hex("us", QByteArray::fromStdString(ToSign).toBase64().toStdString());
        Check(R.Header("KC-API-SIGNATURE") == Expected, "KuCoin: signature of " + ToSign);
        Check(R.Header("KC-API-KEY") == "uk", "KuCoin: key");
        Check(R.Header("Authorization") == "Basic " + QByteArray("login:password").toBase64().toStdString(),
              "KuCoin: basic authentication");
        Pages.push_back(Query);
        const int Page = std::stoi(Query.substr(Query.find("page=") + 5));
        TJsonT Datas = TJsonT::array();
        for (int I = 0; I < (Page < 3 ? 100 : 50); ++I) {
            const int N = (Page - 1) * 100 + I;
            Datas.push_back({{"oid", "k" + std::to_string(N)},
                             {"createdAt", 1515000000123LL - N * 60000LL},
                             {"direction", N % 2 ? "SELL" : "BUY"},
                             {"coinType", "KCS"},
                             {"coinTypePair", "BTC"},
                             {"amount", 1},
                             {"dealPrice", 0.0005},
                             {"fee", 0.001}});
        }
        return TFakeReply{200,
                          TJsonT{{"success", true},
                                 {"data", {{"total", 250}, {"limit", 100}, {"page", Page}, {"datas", Datas}}}}
                              .dump()};
    });
    TExchangeData& E = *Exchanges[exKuCoin];
    E.SetAPIKey(QStringLiteral("uk"));
    E.SetSecretKey(QStringLiteral("us"));
    E.SetExtraField1(QStringLiteral("login"));
    EXPECT_FALSE(E.HasInfo());
    E.SetExtraField2(QStringLiteral("password"));
    Only(exKuCoin);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Pages, (std::vector<std::string>{"limit=100&page=1", "limit=100&page=2", "limit=100&page=3"}));
    EXPECT_EQ(Ledger.TradesList.Count(), 250);
    EXPECT_EQ(Ledger.TradesList.Last()->Timestamp, 1515000000123LL); // milliseconds kept
    EXPECT_EQ(Ledger.TradesList.Last()->Date, UTCToLocal(UnixSecondsToDateTime(1515000000)));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Pages.size(), 4u); // the first order of page 1 is known: no page 2
    EXPECT_EQ(Ledger.TradesList.Count(), 250);
}

TEST_F(MoreConnectorsTest, PoloniexStartSecondsAndOneErrorPerFailure) {
    std::vector<std::string> Starts;
    bool Fail = false;
    Fake.OnRequest([&](const TRecordedRequest& R) {
        Check(R.Method == "POST" && R.Path == "/tradingApi", "Poloniex: POST /tradingApi");
        const auto Form = SplitForm(R.Body);
        std::vector<std::string> Names;
        for (const auto& F : Form)
            Names.push_back(F.first);
        Check(Names == std::vector<std::string>{"command", "nonce", "currencyPair", "limit", "start"},
              "Poloniex: form");
        Check(R.Header("Key") == "pk" && R.Header("Sign") == HmacHex("SHA512", "ps", R.Body),
              "Poloniex: signature");
        Starts.push_back(Form[4].second);
        if (Fail)
            return TFakeReply{503, "maintenance", "text/plain"};
        return TFakeReply{200, TJsonT{{"BTC_ETH", TJsonT::array({{{"tradeID", 101},
                                                                  {"date", "2018-01-15 22:19:28"},
                                                                  {"type", "sell"},
                                                                  {"amount", "2"},
                                                                  {"rate", "0.09"},
                                                                  {"fee", "0.0015"}}})},
                                      {"USDT_BTC", TJsonT::array()}}
                                   .dump()};
    });
    Configure(exPoloniex, "pk", "ps");
    Only(exPoloniex);
    ASSERT_TRUE(Run());
    ASSERT_EQ(Ledger.TradesList.Count(), 1);
    const TTradeData& T = *Ledger.TradesList[0];
    EXPECT_EQ(T.SymbolLeft, QStringLiteral("ETH"));
    EXPECT_EQ(T.SymbolRight, QStringLiteral("BTC"));
    EXPECT_FALSE(T.IsBuyer);
    EXPECT_EQ(T.Price, 0.09L);
    EXPECT_EQ(T.CommissionSymbol, QStringLiteral("BTC"));
    EXPECT_EQ(T.Timestamp % 1000, 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Starts, (std::vector<std::string>{"0", "1516054768"})); // the trade's own UTC second
    EXPECT_EQ(Ledger.TradesList.Count(), 1);                          // it came back, and was skipped
    Fail = true;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Count(), 1);
    EXPECT_TRUE(Updater.Errors().Texts().startsWith(QStringLiteral("Poloniex: ")));
}

TEST_F(MoreConnectorsTest, PoloniexPagesBackWhileAnswersAreFull) {
    // 12 000 trades, two a second over two pairs; the exchange answers the newest 10 000 up to "end".
    const long long First = 1516000000;
    const int Count = 12000;
    std::vector<std::string> Ends;
    Fake.OnRequest([&](const TRecordedRequest& R) {
        const auto Form = SplitForm(R.Body);
        Check(R.Header("Sign") == HmacHex("SHA512", "ps", R.Body), "Poloniex: signature over the page");
        const bool HasEnd = Form.size() == 6 && Form[5].first == "end";
        Ends.push_back(HasEnd ? Form[5].second : "");
        const long long End = HasEnd ? std::stoll(Form[5].second) : First + Count;
        TJsonT Eth = TJsonT::array(), Xmr = TJsonT::array();
        int Served = 0;
        for (int I = Count - 1; I >= 0 && Served < 10000; --I) {
            const long long Second = First + I / 2;
            if (Second > End)
                continue;
            const QString Date = QDateTime::fromSecsSinceEpoch(Second, QTimeZone::utc())
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            (I % 2 ? Xmr : Eth)
                .push_back({{"tradeID", I},
                            {"date", Date.toStdString()},
                            {"type", "buy"},
                            {"amount", "1"},
                            {"rate", "0.01"},
                            {"fee", "0.0025"}});
            ++Served;
        }
        return TFakeReply{200, TJsonT{{"BTC_ETH", Eth}, {"BTC_XMR", Xmr}}.dump()};
    });
    Configure(exPoloniex, "pk", "ps");
    Only(exPoloniex);
    ASSERT_TRUE(Run());
    // The second page ends at the first page's oldest second, whose trades are not added twice.
    EXPECT_EQ(Ends, (std::vector<std::string>{"", std::to_string(First + 1000)}));
    EXPECT_EQ(Ledger.TradesList.Count(), Count);
    EXPECT_EQ(Updater.Errors().Count(), 0);
}

TEST_F(MoreConnectorsTest, AllEightAtOnceMergeWithoutDuplicates) {
    // One loopback server answers for the eight first connectors that are still open, told apart by
    // their paths; two entries each.
    Fake.OnRequest([&](const TRecordedRequest& R) {
        const std::string& P = R.Path;
        if (P == "/api/v1/time")
            return TFakeReply{200, R"({"serverTime":1515000000000})"};
        if (P == "/api/v3/myTrades")
            return TFakeReply{
                200,
                R"([{"id":1,"time":1515000001000,"isBuyer":true,"qty":"1","price":"0.05","commissionAsset":"BNB","commission":"0.1"},
                                       {"id":2,"time":1515000002000,"isBuyer":false,"qty":"1","price":"0.06","commissionAsset":"BNB","commission":"0.1"}])"};
        if (P == "/time")
            return TFakeReply{200, R"({"epoch":1515000000})"};
        // The balances asked at the end of an update: nothing held.
        if (P == "/0/private/Balance")
            return TFakeReply{200, R"({"error":[],"result":{}})"};
        if (P == "/sapi/v1/asset/get-funding-asset")
            return TFakeReply{200, "[]"};
        if (P == "/api/v3/account")
            return TFakeReply{200, R"({"accountType":"SPOT","balances":[]})"};
        if (P == "/accounts" || P == "/transfers")
            return TFakeReply{200, "[]"};
        if (P == "/fills")
            return TFakeReply{
                200,
                R"([{"trade_id":12,"product_id":"ETH-EUR","side":"buy","created_at":"2018-01-03T10:00:00Z","size":"1","price":"700","fee":"1"},
                                       {"trade_id":11,"product_id":"ETH-EUR","side":"buy","created_at":"2018-01-02T10:00:00Z","size":"1","price":"690","fee":"1"}])"};
        if (P == "/api/v2/user_transactions")
            return TFakeReply{
                200,
                R"([{"id":21,"type":"0","datetime":"2018-01-01 00:00:00","eur":"0","usd":"0","btc":"1","eth":"0","fee":"0"},
                                       {"id":22,"type":"2","datetime":"2018-01-01 01:00:00","eur":"-1000","usd":"0","btc":"0.1","eth":"0","btc_eur":10000,"fee":"1"}])"};
        if (P == "/tradingApi")
            return TFakeReply{
                200,
                R"({"BTC_ETH":[{"tradeID":31,"date":"2018-01-04 00:00:00","type":"buy","amount":"1","rate":"0.05","fee":"0.001"},
                                                  {"tradeID":32,"date":"2018-01-04 01:00:00","type":"sell","amount":"1","rate":"0.05","fee":"0.001"}]})"};
        if (P == "/0/private/ClosedOrders")
            return TFakeReply{
                200,
                R"({"error":[],"result":{"closed":{"K1":{"vol_exec":"1","closetm":1515000100.5,"descr":{"type":"buy","pair":"ETHEUR"},"price":"700","fee":"1"},
                                                                        "K2":{"vol_exec":"2","closetm":1515000200.5,"descr":{"type":"sell","pair":"ETHEUR"},"price":"710","fee":"1"}},"count":2}})"};
        if (P == "/0/private/Ledgers")
            return TFakeReply{200, R"({"error":[],"result":{"ledger":{},"count":0}})"};
        if (P.rfind("/sapi/v1/capital/", 0) == 0)
            return TFakeReply{200, "[]"};
        if (P.rfind("/sapi/v1/simple-earn/", 0) == 0)
            return TFakeReply{200, R"({"rows":[],"total":0})"};
        if (P == "/sapi/v1/convert/tradeFlow")
            return TFakeReply{200, R"({"list":[],"moreData":false})"};
        if (P == "/sapi/v1/asset/dribblet")
            return TFakeReply{200, R"({"total":0,"userAssetDribblets":[]})"};
        if (P == "/api/archived_orders/BTC/USD")
            return TFakeReply{
                200,
                R"([{"id":"c1","status":"d","type":"buy","symbol1":"BTC","symbol2":"USD","time":"2018-01-06T00:00:00Z","lastTx":"1","amount":"1","price":"15000"},
                                       {"id":"c2","status":"d","type":"sell","symbol1":"BTC","symbol2":"USD","time":"2018-01-06T01:00:00Z","lastTx":"2","amount":"1","price":"15100"}])"};
        if (P.rfind("/api/archived_orders/", 0) == 0)
            return TFakeReply{200, "[]"};
        if (P == "/v1/order/dealt")
            return TFakeReply{200, R"({"data":{"total":2,"limit":100,"page":1,"datas":[
                                       {"oid":"u2","createdAt":1515300000000,"direction":"BUY","coinType":"KCS","coinTypePair":"BTC","amount":1,"dealPrice":0.0005,"fee":0},
                                       {"oid":"u1","createdAt":1515200000000,"direction":"BUY","coinType":"KCS","coinTypePair":"BTC","amount":1,"dealPrice":0.0005,"fee":0}]}})"};
        if (P == "/v1/mytrades")
            return TFakeReply{
                200,
                R"([{"tid":41,"type":"Buy","timestamp":"1515400000.0","amount":"1","price":"15000","fee_currency":"USD","fee_amount":"-1"},
                                       {"tid":42,"type":"Sell","timestamp":"1515400100.0","amount":"1","price":"15100","fee_currency":"USD","fee_amount":"-1"}])"};
        Check(false, "unexpected request " + R.Target);
        return TFakeReply{404, "{}"};
    });
    std::vector<TShownNote> Shown;
    Logger.SetNotificationCenter([&](const QString& N, const QString& T, const QString& B) {
        Shown.push_back({N, T, B});
    });
    const QString Secret = QString::fromLatin1(QByteArray("secret").toBase64());
    for (int I = 0; I < ExchangeCount; ++I) {
        TExchangeData& E = *Exchanges[I];
        E.SetAPIKey(QStringLiteral("key"));
        E.SetSecretKey(Secret);
        E.SetExtraField1(QStringLiteral("extra"));
        E.SetExtraField2(QStringLiteral("extra"));
        E.SetPairs(I == exBinance ? QStringLiteral("ETHBTC") : QStringLiteral("btc/usd"));
        ASSERT_EQ(E.HasInfo(), I != exBittrex && I != exCoinbase) << I;
    }
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    EXPECT_EQ(Ledger.TradesList.Count(), 16);
    for (int I = 1; I < Ledger.TradesList.Count(); ++I)
        EXPECT_LE(Ledger.TradesList[I - 1]->Date, Ledger.TradesList[I]->Date);
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.back().Body, QStringLiteral("16 trades retreived"));
    Shown.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 16);
    EXPECT_TRUE(Shown.empty());
}
