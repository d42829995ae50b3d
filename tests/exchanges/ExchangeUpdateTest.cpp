#include "core/LedgerFile.h"
#include "core/LedgerQueries.h"
#include "exchanges/BinanceConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/KrakenConnector.h"
#include "exchanges/KuCoinCurrentConnector.h"
#include "net/HashPrimitives.h"

#include "support/FakeExchanges.h"
#include "support/FakeLedgerListener.h"
#include "support/TestData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const std::string BinanceKey = "binance-key";
const std::string BinanceSecret = "binance-secret";
const std::string KrakenKey = "kraken-key";
const std::string KrakenSecret = QByteArray("kraken secret bytes").toBase64().toStdString();

class TFakeUpdateView : public TExchangeUpdateView {
  public:
    void ExchangeUpdateBusy(bool Busy) override { BusyChanges.push_back(Busy); }
    void ChangedSettingsTakenUp() override { ++TimerEnabled; }
    void SaveLedger() override { ++Saves; }
    std::vector<bool> BusyChanges;
    int TimerEnabled = 0;
    int Saves = 0;
};

struct TShown {
    QString Name, Title, Body;
};

class ExchangeUpdateTest : public ::testing::Test {
  protected:
    TFakeBinance Binance{BinanceKey, BinanceSecret};
    TFakeKraken Kraken{KrakenKey, KrakenSecret};
    TFakeListener Host;
    TLedger Ledger{Host};
    TBackgroundWork Work;
    std::vector<TShown> Shown;
    TLogger Logger{Work, [this](const QString& N, const QString& T, const QString& B) {
                       Shown.push_back({N, T, B});
                   }};
    TExchangeUpdater::TExchanges Exchanges;
    TFakeUpdateView View;
    TExchangeUpdater Updater{Ledger, Work, Logger, Exchanges, View};
    TServiceURLs Saved = ServiceURLs();
    QTemporaryDir Dir;
    std::vector<int> Loads;

    void SetUp() override {
        std::array<TExchangeRefreshProc, ExchangeCount> Procs;
        for (int I = 0; I < ExchangeCount; ++I)
            Procs[I] = [this, I] {
                Loads.push_back(I);
                if (I == exBinance)
                    LoadBinanceTrades(Updater);
                else if (I == exKraken)
                    LoadKrakenTrades(Updater);
                else
                    Updater.StartLoad(I, {});
            };
        Exchanges = CreateExchanges(Procs);
        ServiceURLs().Exchanges[exBinance] = Binance.BaseURL();
        ServiceURLs().Exchanges[exKraken] = Kraken.BaseURL();
        Logger.SetLogEnabled(true, Dir.filePath(QStringLiteral("Logs")));
    }
    void TearDown() override {
        ServiceURLs() = Saved;
        if (ExpectRefusals)
            return;
        for (const std::string& V : Binance.Violations())
            ADD_FAILURE() << "Binance refused: " << V;
        for (const std::string& V : Kraken.Violations())
            ADD_FAILURE() << "Kraken refused: " << V;
    }
    bool ExpectRefusals = false;

    void SetBinance(const QString& Pairs, const std::string& Secret = BinanceSecret) {
        TExchangeData& E = *Exchanges[exBinance];
        E.SetAPIKey(QString::fromStdString(BinanceKey));
        E.SetSecretKey(QString::fromStdString(Secret));
        E.SetPairs(Pairs);
    }
    void SetKraken(const std::string& Key = KrakenKey) {
        TExchangeData& E = *Exchanges[exKraken];
        E.SetAPIKey(QString::fromStdString(Key));
        E.SetSecretKey(QString::fromStdString(KrakenSecret));
    }
    bool RunUpdate(bool OnlyModified = false) {
        Updater.UpdateExchanges(OnlyModified);
        QElapsedTimer T;
        T.start();
        while (Updater.IsRunning() && T.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !Updater.IsRunning();
    }

    int Count(const char* Exchange) const { return ExchangeTradeCount(Ledger, QString::fromUtf8(Exchange)); }
    QString LogText() {
        const QDir Logs(Dir.filePath(QStringLiteral("Logs")));
        return QString::fromUtf8(ReadAll(Logs.filePath(Logs.entryList(QDir::Files).value(0))));
    }
    std::vector<std::string> BinanceTargets() const {
        std::vector<std::string> Out;
        for (const TRecordedRequest& R : Binance.Server.Requests())
            if (R.Path == "/api/v3/myTrades")
                Out.push_back(R.Target.substr(0, R.Target.find("&signature=")));
        return Out;
    }
    void AddLedgerEntry(const char* Exchange, const char* OrderId, const char* Left, const char* Right,
                        std::int64_t Timestamp, bool Deposit = false) {
        auto T = std::make_unique<TTradeData>();
        T->Init();
        T->Exchange = QString::fromUtf8(Exchange);
        T->OrderId = QString::fromUtf8(OrderId);
        T->SymbolLeft = QString::fromUtf8(Left);
        T->SymbolRight = QString::fromUtf8(Right);
        T->Timestamp = Timestamp;
        T->Date = UTCToLocal(UnixSecondsToDateTime(Timestamp));
        T->IsDeposit = Deposit;
        Ledger.AddTrade(std::move(T), false);
    }
};

} // namespace

TEST(ExchangeSigners, PublishedExamples) {
    // The exchanges' own documented examples.
    EXPECT_EQ(
        HMACSHA256Hex(QStringLiteral("symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC&quantity=1&price=0.1&"
                                     "recvWindow=5000&timestamp=1499827319559"),
                      QStringLiteral("NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j"))
            .toLower(),
        QStringLiteral("c8db56825ae71d6d79447849e617115f4a920fa2acdcab2b053c4b2838bd6b71"));
    EXPECT_EQ(
        SignKrakenRequest(
            QStringLiteral("/0/private/AddOrder"), QStringLiteral("1616492376594"),
            QStringLiteral("nonce=1616492376594&ordertype=limit&pair=XBTUSD&price=37500&type=buy&"
                           "volume=1.25"),
            QStringLiteral("kQH5HW/8p1uGOVjbgWA7FunAmGO8lsSUXNsu3eow76sz84Q18fWxnyRzBHCd3pd5nE9qa99HAZt"
                           "uZuj6F1huXg==")),
        QStringLiteral(
            "4/dpxb3iT4tp/ZCVEwSnEsLxx0bqyhLpdfOpc6fn7OR8+UClSV5n9E6aSS8MPtnRfp32bAb0nmbRn6H8ndwLUQ=="));
    // KuCoin's example of an order placed without a broker (secret "cde06451-dbed").
    EXPECT_EQ(
        KuCoinSign(QStringLiteral("1680885532722POST/api/v1/orders{\"symbol\":\"BTC-USDT\",\"side\":\"buy\","
                                  "\"size\":\"0.0001\",\"price\":\"30000\",\"type\":\"limit\",\"clientOid\":"
                                  "\"2b802154-8d31-42e6-88ea-c8c18d3e4822\",\"tradeType\":\"TRADE\"}"),
                   QStringLiteral("cde06451-dbed")),
        QStringLiteral("ncPuAcZW8WYUZyvblRVVgMfYoVH+FlCTO6K45/FMLFQ="));
}

TEST(ExchangeUpdater, SplitPairItems) {
    EXPECT_EQ(SplitPairItems(QStringLiteral("  BTC/USDT, eth-btc ,LTC_BTC")),
              (QStringList{QStringLiteral("BTCUSDT"), QStringLiteral("ethbtc"), QStringLiteral("LTCBTC")}));
    EXPECT_EQ(SplitPairItems(QStringLiteral("A,,B,")),
              (QStringList{QStringLiteral("A"), QString(), QStringLiteral("B"), QString()}));
    EXPECT_EQ(SplitPairItems(QStringLiteral("A B\t\"X Y, Z\"")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("XY,Z")}));
    EXPECT_TRUE(SplitPairItems(QString()).isEmpty());
}

TEST_F(ExchangeUpdateTest, BinancePagesFromZeroAndContinuesAfterNewestId) {
    Binance.AddTrades("ETHBTC", 2500);
    SetBinance(QStringLiteral("eth/btc"));
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(Count("Binance"), 2500);
    const auto Targets = BinanceTargets();
    ASSERT_EQ(Targets.size(), 3u);
    // Binance knows its symbols in capitals only, however the pair was typed.
    EXPECT_EQ(Targets[0].substr(0, 41), "/api/v3/myTrades?symbol=ETHBTC&timestamp=");
    EXPECT_NE(Targets[0].find("&fromId=0&limit=1000"), std::string::npos);
    EXPECT_NE(Targets[1].find("&fromId=1000&limit=1000"), std::string::npos);
    EXPECT_NE(Targets[2].find("&fromId=2000&limit=1000"), std::string::npos);
    const TTradeData& First = *Ledger.TradesList[0];
    EXPECT_EQ(First.SymbolLeft, QStringLiteral("ETH"));
    EXPECT_EQ(First.SymbolRight, QStringLiteral("BTC"));
    EXPECT_EQ(First.Timestamp, 1514768400999);                            // milliseconds kept
    EXPECT_EQ(First.Date, UTCToLocal(UnixSecondsToDateTime(1514768400))); // whole second, local time
    EXPECT_TRUE(First.IsBuyer);
    EXPECT_FALSE(Ledger.TradesList[1]->IsBuyer);
    EXPECT_EQ(First.Qty, 1.5L);
    EXPECT_EQ(First.CommissionSymbol, QStringLiteral("BNB"));
    EXPECT_EQ(Shown.back().Body, QStringLiteral("2500 trades retreived"));
    EXPECT_EQ(Shown.back().Title, QStringLiteral("New Trades"));

    // The next update asks only for what came after the newest stored id, for the pair however typed.
    Binance.AddTrades("ETHBTC", 3, 2500, 1514900000000);
    Exchanges[exBinance]->SetPairs(QStringLiteral("ETHBTC"));
    ASSERT_TRUE(RunUpdate());
    EXPECT_NE(BinanceTargets().back().find("&fromId=2500&limit=1000"), std::string::npos);
    EXPECT_EQ(Count("Binance"), 2503);
    EXPECT_EQ(Shown.back().Body, QStringLiteral("3 trades retreived"));
}

TEST_F(ExchangeUpdateTest, BinanceFromIdAfterStoredOrderIdAndFailingPairAddsNothing) {
    AddLedgerEntry("Binance", "41", "ETH", "BTC", 1);
    Binance.AddTrades("ETHBTC", 5, 40);
    Binance.AddTrades("LTCBTC", 2);
    Binance.FailSymbol("XRPBTC");
    SetBinance(QStringLiteral("ETHBTC,XRPBTC,LTCBTC"));
    ASSERT_TRUE(RunUpdate());
    EXPECT_NE(BinanceTargets()[0].find("&fromId=42&limit=1000"), std::string::npos);
    // The other pairs are still asked, but a load with a failure adds nothing: the next one starts
    // from the same point.
    EXPECT_EQ(Count("Binance"), 1);
    EXPECT_EQ(Updater.Errors().Texts(), QStringLiteral("Binance: 500 Internal Server Error"));
    EXPECT_EQ(Shown[0].Title, QStringLiteral("Error"));
    Binance.ClearFailures();
    Binance.AddTrades("XRPBTC", 0);
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(Count("Binance"), 1 + 3 + 2);
}

TEST_F(ExchangeUpdateTest, ErrorAnswersAreRecordedWithTheExchangeName) {
    Binance.AddTrades("ETHBTC", 1);
    SetBinance(QStringLiteral("ETHBTC,NOPE"), "wrong-secret");
    SetKraken("wrong-key");
    ASSERT_TRUE(RunUpdate());
    const QStringList Errors = Updater.Errors().Texts().split(QStringLiteral("\r\n"));
    EXPECT_TRUE(Errors.contains(QStringLiteral("Binance:Signature for this request is not valid.")));
    EXPECT_TRUE(Errors.contains(QStringLiteral("Kraken:EAPI:Invalid key")));
    EXPECT_EQ(Shown.size(), 1u); // one error notification, no trades
    EXPECT_EQ(Shown[0].Name, QStringLiteral("TVNNotificationError"));
    EXPECT_EQ(Ledger.TradesList.Count(), 0);
    // The fakes saw what they expected to refuse.
    EXPECT_EQ(Binance.Violations().size(), 2u);
    EXPECT_EQ(Kraken.Violations().size(), 1u);
    ExpectRefusals = true;
}

TEST_F(ExchangeUpdateTest, KrakenStartsAfterNewestTradePagesAndSkipsUnfilled) {
    AddLedgerEntry("Kraken", "X", "ETH", "EUR", 1514768300);
    AddLedgerEntry("kraken", "D", "ETH", "EUR", 1514768399, true); // a deposit does not count
    Kraken.AddOrders(10, 1514768000);                              // closed before the start
    Kraken.AddOrders(120, 1514768400, 10);                         // every tenth not executed
    SetKraken();
    ASSERT_TRUE(RunUpdate());
    auto Requests = Kraken.Server.Requests();
    std::erase_if(Requests, [](const TRecordedRequest& R) { return R.Path != "/0/private/ClosedOrders"; });
    ASSERT_EQ(Requests.size(), 3u);
    for (size_t I = 0; I < Requests.size(); ++I) {
        const auto Form = SplitForm(Requests[I].Body);
        EXPECT_EQ(Form[2].second, "1514768301");
        EXPECT_EQ(Form[3].second, std::to_string(I * 50));
    }
    EXPECT_EQ(Count("Kraken"), 2 + 120 - 12);
    const TTradeData* Newest = nullptr;
    Ledger.TradesList.ForEach([&](int, const TTradeData* T) {
        if (T->OrderId == QStringLiteral("O000128-ABCDE-FGHIJ"))
            Newest = T;
    });
    ASSERT_NE(Newest, nullptr);
    EXPECT_EQ(Newest->Timestamp, 1514768400 + 118); // fraction of the close time dropped
    EXPECT_EQ(Newest->SymbolLeft, QStringLiteral("ETH"));
    EXPECT_EQ(Newest->CommissionSymbol, QStringLiteral("EUR"));
    EXPECT_EQ(Newest->CommissionQty, 0.26L);
    EXPECT_TRUE(Newest->IsBuyer);
}

TEST_F(ExchangeUpdateTest, TwoExchangesOneFailing) {
    Binance.FailSymbol("ETHBTC");
    SetBinance(QStringLiteral("ETHBTC"));
    Kraken.AddOrders(3);
    SetKraken();
    ASSERT_TRUE(RunUpdate());
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[0].Body, QStringLiteral("Binance: 500 Internal Server Error"));
    EXPECT_EQ(Shown[1].Body, QStringLiteral("3 trades retreived"));
    // The start of an update runs the end-of-update actions once (for an idle ledger), then the end.
    EXPECT_EQ(View.BusyChanges.back(), false);
    EXPECT_EQ(View.Saves, 2);
    EXPECT_EQ(Host.Filled.back(), TGridKind::All);
    // The next update does not show the errors of this one again.
    Shown.clear();
    Binance.ClearFailures();
    Binance.AddTrades("ETHBTC", 0);
    ASSERT_TRUE(RunUpdate());
    for (const auto& Note : Shown)
        EXPECT_NE(Note.Title, QStringLiteral("Error")) << Note.Body.toStdString();
}

TEST_F(ExchangeUpdateTest, SecondUpdateIsRefusedWhileOneRuns) {
    Kraken.Server.Reply({200, "{}", "application/json", true}); // holds its answer
    SetKraken();
    Updater.UpdateExchanges(false);
    EXPECT_TRUE(Updater.IsRunning());
    Loads.clear();
    Updater.RefreshExchanges();
    EXPECT_TRUE(Loads.empty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("Previous exchange update is still in progress!\r\n")));
    // Closing during the load: cancelled, nothing handed over, no hang.
    QElapsedTimer T;
    T.start();
    Work.BeginClosing();
    EXPECT_TRUE(Work.WaitForTasks(5000));
    EXPECT_LT(T.elapsed(), 5000);
    EXPECT_EQ(Ledger.TradesList.Count(), 0);
}

TEST_F(ExchangeUpdateTest, LeavingSettingsLoadsOnlyModifiedExchanges) {
    SetBinance(QStringLiteral("ETHBTC"));
    SetKraken();
    Binance.AddTrades("ETHBTC", 1);
    ASSERT_TRUE(RunUpdate(false)); // start-up: everything, marks all loaded
    EXPECT_EQ(Loads, (std::vector<int>{exBinance, exKraken}));
    EXPECT_GE(View.TimerEnabled, 1);
    Loads.clear();
    ASSERT_TRUE(RunUpdate(true)); // nothing changed
    EXPECT_TRUE(Loads.empty());
    Exchanges[exKraken]->SetSecretKey(QString::fromStdString(KrakenSecret)); // same text: no change
    Exchanges[exKraken]->SetAPIKey(QStringLiteral("kraken-key"));
    ASSERT_TRUE(RunUpdate(true));
    EXPECT_TRUE(Loads.empty());
    Exchanges[exKraken]->SetSecretKey(QStringLiteral("changed"));
    Exchanges[exKraken]->SetSecretKey(QString::fromStdString(KrakenSecret));
    ASSERT_TRUE(RunUpdate(true));
    EXPECT_EQ(Loads, (std::vector<int>{exKraken}));
}

TEST_F(ExchangeUpdateTest, NoExchangeQualifiesStillEndsTheUpdate) {
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(View.Saves, 1); // the end-of-update actions ran once
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(View.BusyChanges.empty() || View.BusyChanges.back() == false);
}

TEST_F(ExchangeUpdateTest, EntriesArrivingWhileLedgerIsBusyWaitAndAreNotDuplicated) {
    Kraken.AddOrders(10);
    SetKraken();
    {
        TLedger::TBusyScope Busy(Ledger); // a save or an import runs
        Updater.UpdateExchanges(false);
        QElapsedTimer T;
        T.start();
        while (T.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(Ledger.TradesList.Count(), 0);
        EXPECT_TRUE(Updater.IsRunning());
    }
    EXPECT_EQ(Ledger.TradesList.Count(), 10);
    EXPECT_FALSE(Updater.IsRunning());
    // The fake answers every order whatever the since point: the same orders come again, and none
    // is added twice.
    const std::int64_t Since = LastTradeUnixSeconds(Ledger, QStringLiteral("Kraken"), true) + 1;
    ASSERT_TRUE(RunUpdate());
    const auto Requests = Kraken.Server.Requests();
    const auto Orders = std::find_if(Requests.rbegin(), Requests.rend(), [](const TRecordedRequest& R) {
        return R.Path == "/0/private/ClosedOrders";
    });
    ASSERT_NE(Orders, Requests.rend());
    EXPECT_EQ(SplitForm(Orders->Body)[2].second, std::to_string(Since));
    EXPECT_EQ(Ledger.TradesList.Count(), 10);
}

TEST(LedgerQueries, TradeExistsAndSincePoints) {
    TFakeListener Host;
    TLedger Ledger(Host);
    auto Add = [&](const char* Ex, const char* Id, TDateTime Date, std::int64_t Ts, bool Deposit) {
        auto T = std::make_unique<TTradeData>();
        T->Exchange = QString::fromUtf8(Ex);
        T->OrderId = QString::fromUtf8(Id);
        T->Date = Date;
        T->Timestamp = Ts;
        T->IsDeposit = Deposit;
        T->SymbolLeft = QStringLiteral("ETH");
        T->SymbolRight = QStringLiteral("BTC");
        Ledger.AddTrade(std::move(T), false);
    };
    Add("Bittrex", "a", 43000.5, 1, false);
    Add("Bittrex", "b", 43000.5, 2, false);
    Add("Kraken", "c", 43000.5, 3, false);
    Add("bittrex", "d", 43001, 4, true);
    EXPECT_TRUE(TradeExists(Ledger, QStringLiteral("a"), QStringLiteral("BITTREX"), 43000.5));
    EXPECT_TRUE(TradeExists(Ledger, QStringLiteral("b"), QStringLiteral("Bittrex"), 43000.5));
    EXPECT_FALSE(TradeExists(Ledger, QStringLiteral("a"), QStringLiteral("Bittrex"), 43000.5 + 1.0 / 86400));
    EXPECT_FALSE(TradeExists(Ledger, QStringLiteral("c"), QStringLiteral("Bittrex"), 43000.5));
    // Equal dates: each new entry went in front of the one probed, so "a" is the newest in ledger order.
    EXPECT_EQ(LastTradeUnixSeconds(Ledger, QStringLiteral("Bittrex"), true),
              LocalDateTimeToUnixSeconds(43000.5));
    EXPECT_EQ(LastTradeUnixSeconds(Ledger, QStringLiteral("Bittrex"), false),
              LocalDateTimeToUnixSeconds(43001));
    EXPECT_EQ(LastTradeUnixSeconds(Ledger, QStringLiteral("Binance"), false), 0);
    EXPECT_EQ(LastTradeDate(Ledger, QStringLiteral("Kraken")), 43000.5);
    EXPECT_EQ(LastTradeOrderId(Ledger, QStringLiteral("Bittrex"), QStringLiteral("ethbtc")),
              QStringLiteral("d"));
    EXPECT_EQ(LastTradeOrderId(Ledger, QStringLiteral("Bittrex"), QStringLiteral("LTCBTC")), QString());
    EXPECT_EQ(ExchangeTradeCount(Ledger, QStringLiteral("BITTREX")), 3);
}
