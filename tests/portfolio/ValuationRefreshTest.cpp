#include "portfolio/ValuationRefresh.h"
#include "core/Ledger.h"
#include "exchanges/RequestToolkit.h"
#include "market/PriceService.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include "support/FakeHttpServer.h"
#include "support/FakeLedgerListener.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

class TFakeView : public TValuationView {
  public:
    explicit TFakeView(TBackgroundWork& Work) : fWork(Work) {}
    void RefreshStarted() override { ++Started; }
    void RefreshFinished() override {
        EXPECT_TRUE(fWork.IsUiThread());
        ++Finished;
    }
    void TotalsChanged() override {
        EXPECT_TRUE(fWork.IsUiThread());
        ++Labels;
    }
    int Started = 0, Finished = 0, Labels = 0;

  private:
    TBackgroundWork& fWork;
};

// Answers with a price per symbol: BTC 10000 EUR, ETH 500 EUR / 0.05 BTC, anything else 2 EUR.
TFakeReply PriceBySymbol(const TRecordedRequest& R) {
    if (R.Target.find("fsym=BTC") != std::string::npos)
        return {200, R"({"EUR":10000,"BTC":1})"};
    if (R.Target.find("fsym=ETH") != std::string::npos)
        return {200, R"({"EUR":500,"BTC":0.05})"};
    return {200, R"({"EUR":2,"BTC":0.0002})"};
}

class ValuationRefreshTest : public ::testing::Test {
  protected:
    TFakeHttpServer Fake;
    TFakeListener Host;
    TLedger Ledger{Host};
    TBackgroundWork Work;
    TLogger Logger{Work, {}};
    TPriceService Prices{Logger, Work};
    TFakeView View{Work};
    TValuationRefresh Refresh{Ledger, Work, Prices, View};
    TServiceURLs Saved = ServiceURLs();

    void SetUp() override {
        ServiceURLs().PriceService = Fake.BaseURL();
        SetFIATCurrency(QStringLiteral("EUR"));
        Fake.OnRequest(PriceBySymbol);
        Work.SleepMs = [](int) {};
    }
    void TearDown() override { ServiceURLs() = Saved; }

    bool WaitUntil(const std::function<bool()>& Done, int Ms = 5000) {
        QElapsedTimer T;
        T.start();
        while (!Done() && T.elapsed() < Ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Done();
    }
};

} // namespace

TEST_F(ValuationRefreshTest, NewCoinIsPricedInBackgroundAndTotalsFollow) {
    Ledger.AdjustFunds(QStringLiteral("BTC"), 2); // through the host in the window; here directly:
    TCoinStatus* Btc = Ledger.FundsList.Find(QStringLiteral("BTC"));
    Refresh.PriceNewCoin(*Btc);
    EXPECT_EQ(Btc->PriceFIAT, 0); // nothing blocked: the price comes later
    ASSERT_TRUE(WaitUntil([&] { return !Work.IsUpdating(); }));
    EXPECT_EQ(Btc->PriceFIAT, 10000);
    EXPECT_EQ(Btc->PriceBTC, 1);
    EXPECT_EQ(Ledger.TotalFIATValue, 20000);
    EXPECT_EQ(Ledger.TotalBTCValue, 2);
    EXPECT_EQ(View.Labels, 1);
}

TEST_F(ValuationRefreshTest, RefreshPricesSnapshotAndKeepsCoinsAddedMeanwhile) {
    Ledger.AdjustFunds(QStringLiteral("BTC"), 1);
    Ledger.AdjustFunds(QStringLiteral("ETH"), 4);
    // Hold the answers until a coin has been added behind the refresh's back.
    std::atomic<bool> Release{false};
    Fake.OnRequest([&](const TRecordedRequest& R) {
        while (!Release)
            QThread::msleep(1);
        return PriceBySymbol(R);
    });
    Work.SleepMs = [](int Ms) { EXPECT_EQ(Ms, 50); };
    Refresh.CoinPauseMs = 50;
    Refresh.FundsTimerTimer();
    EXPECT_TRUE(Refresh.UpdatingFunds());
    EXPECT_EQ(View.Started, 1);
    Ledger.AdjustFunds(QStringLiteral("LTC"), 3); // not in the snapshot
    Ledger.FundsList.Find(QStringLiteral("LTC"))->PriceFIAT = 7;
    Release = true;
    ASSERT_TRUE(WaitUntil([&] { return View.Finished == 1; }));
    EXPECT_FALSE(Refresh.UpdatingFunds());
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("ETH"))->PriceFIAT, 500);
    EXPECT_EQ(Ledger.TotalFIATValue, 10000 + 4 * 500);
    EXPECT_EQ(Ledger.TotalBTCValue, 1 + 4 * 0.05L);
    const TCoinStatus* Ltc = Ledger.FundsList.Find(QStringLiteral("LTC"));
    EXPECT_EQ(Ltc->Qty, 3);
    EXPECT_EQ(Ltc->PriceFIAT, 7);
    EXPECT_FALSE(Work.IsUpdating());
}

TEST_F(ValuationRefreshTest, ClosingDuringRefreshIsBoundedAndTouchesNothing) {
    Ledger.AdjustFunds(QStringLiteral("BTC"), 1);
    Fake.Reply({200, "{}", "application/json", true}); // the service never answers
    Refresh.FundsTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return Fake.RequestCount() == 1; }));
    QElapsedTimer T;
    T.start();
    Work.BeginClosing();
    EXPECT_TRUE(Work.WaitForUpdates(6000));
    EXPECT_LT(T.elapsed(), 6000);
    EXPECT_EQ(View.Finished, 0);
    EXPECT_EQ(View.Labels, 0);
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->PriceFIAT, 0);
}
