#include "portfolio/Summary.h"
#include "exchanges/RequestToolkit.h"
#include "portfolio/ValueSeries.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"
#include "util/NumberFormat.h"

#include "support/FakeHttpServer.h"
#include "support/FakeLedgerListener.h"
#include "support/SampleLedgers.h"

#include <QElapsedTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace {
const QDateTime Now(QDate(2018, 12, 28), QTime(12, 0));

} // namespace

TEST(ValueSeries, GraphParamsPerChartMode) {
    const TDateTime Old = DateTimeFromQDateTime(Now.addYears(-5));
    struct Case {
        int ChartMode;
        TDateTime Start;
        TGraphMode Mode;
        int Aggr;
        int Limit;
    };
    const Case Cases[] = {
        {0, Old, TGraphMode::Minute, 1, 60},
        {1, Old, TGraphMode::Minute, 8, 180},
        {2, Old, TGraphMode::Hour, 1, 168},
        {3, DateTimeFromQDateTime(Now.addDays(-30)), TGraphMode::Hour, 4, 180},
        {4, DateTimeFromQDateTime(Now.addDays(-365)), TGraphMode::Day, 2, 182},
        {5, DateTimeFromQDateTime(Now.addDays(-1000)), TGraphMode::Day, 5, 200},
        {5, DateTimeFromQDateTime(Now.addDays(-100)), TGraphMode::Day, 1, 100},
        {4, DateTimeFromQDateTime(Now.addSecs(-600)), TGraphMode::Minute, 1, 10},
    };
    for (const Case& C : Cases) {
        const TGraphParams P = CalcGraphParams(C.ChartMode, C.Start, Now);
        EXPECT_EQ(P.Mode, C.Mode) << C.ChartMode;
        EXPECT_EQ(P.Aggr, C.Aggr) << C.ChartMode;
        EXPECT_EQ(P.Limit, C.Limit) << C.ChartMode;
        EXPECT_NEAR(P.StartDate + P.Limit * P.Aggr * P.IncVal, DateTimeFromQDateTime(Now), 1e-9);
    }
    EXPECT_EQ(CalcGraphParams(0, Old, Now).Fmt, QStringLiteral("HH:mm"));
    EXPECT_EQ(CalcGraphParams(2, Old, Now).Fmt, QStringLiteral("dd HH:mm"));
}

TEST(ValueSeries, QuantitiesCarryForwardWithFees) {
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    TLedger Ledger(Host);
    TGraphParams P;
    P.Mode = TGraphMode::Day;
    P.Aggr = 1;
    P.Limit = 4;
    P.IncVal = 1;
    P.StartDate = 43000;
    Ledger.AddTrade(MakeEntry('D', 42990, "EUR", "EUR", 1000), false); // before the start: counts at point 0
    Ledger.AddTrade(MakeEntry('B', 43001.5, "BTC", "EUR", 0.1L, 5000), false);
    auto Withdrawal = MakeEntry('B', 43003, "BTC", "EUR", 0.05L);
    Withdrawal->IsBuyer = false;
    Withdrawal->IsWithdrawal = true;
    Withdrawal->CommissionQty = 0.001L; // no symbol: taken from SymbolRight
    Ledger.AddTrade(std::move(Withdrawal), false);
    const TQtyList Q = BuildQtySeries(Ledger, P);
    auto Of = [&](const char* Sym) {
        for (const auto& [S, V] : Q)
            if (S == QString::fromUtf8(Sym))
                return V;
        return TResAr();
    };
    EXPECT_EQ(Of("BTC"), (TResAr{0, 0, 0.1L, 0.05L, 0.05L}));
    EXPECT_EQ(Of("EUR"), (TResAr{1000, 1000, 500, 500 - 0.001L, 500 - 0.001L}));

    TResAr Totals(5, 0);
    AddToTotals(Totals, Of("BTC"), TResAr{4000, 4100, 4200}); // shorter: aligned at the newest end
    EXPECT_EQ(Totals, (TResAr{0, 0, 0.1L * 4000, 0.05L * 4100, 0.05L * 4200}));
    // Closes that reach less far back than the coin is held: those points cannot be valued, and stay so
    // whatever else is added to them.
    TResAr Short(5, 0);
    AddToTotals(Short, Of("BTC"), TResAr{4100, 4200});
    AddToTotals(Short, Of("EUR"), TResAr(5, 1));
    EXPECT_TRUE(std::isnan(Short[2]));
    EXPECT_EQ(Short[1], 1000);
    EXPECT_EQ(Short[4], 0.05L * 4200 + 500 - 0.001L);
}

TEST(Summary, CoinCardsFiguresAndOrder) {
    TCoinStatus A(QStringLiteral("A"), 1), B(QStringLiteral("B"), 1);
    A.PriceFIAT = 100.004L;
    B.PriceFIAT = 100.001L;
    EXPECT_EQ(CoinListCompare(A, B), 0);
    A.PriceFIAT = 200;
    B.PriceFIAT = 100;
    EXPECT_LT(CoinListCompare(A, B), 0);                                // A first
    EXPECT_EQ(CoinFigureText(A, 0, 0, QStringLiteral("€")), QString()); // no change yet
    EXPECT_TRUE(CoinIsRising(A, 0));
    A.ChangeFIAT = -2.5L;
    EXPECT_EQ(CoinFigureText(A, 0, 0, QStringLiteral("€")), QStringLiteral("-2.5 %"));
    EXPECT_FALSE(CoinIsRising(A, 0));
    A.ChangeBTC = 3;
    EXPECT_EQ(CoinFigureText(A, 1, 0, QString()), QStringLiteral("+3 %"));
    A.Qty = 2;
    EXPECT_EQ(CoinFigureText(A, 0, 2, QStringLiteral("€")), QStringLiteral("400 €"));
    A.PriceBTC = 0.05L;
    EXPECT_EQ(CoinFigureText(A, 1, 1, QString()), QStringLiteral("0.05 ") + BitcoinSign);

    TCoinStatus Dust(QStringLiteral("D"), 0.000000005L);
    EXPECT_FALSE(CoinCardShown(Dust, false));
    TCoinStatus Small(QStringLiteral("S"), 1);
    Small.PriceFIAT = 5;
    EXPECT_TRUE(CoinCardShown(Small, false));
    EXPECT_FALSE(CoinCardShown(Small, true));
    Small.PriceFIAT = 0; // no price: never small
    EXPECT_TRUE(CoinCardShown(Small, true));
    TCoinStatus Missing(QStringLiteral("M"), -0.5L); // more left than came: always a card
    Missing.PriceFIAT = 1;
    EXPECT_TRUE(CoinCardShown(Missing, true));
}

// A coin nobody could price says so on its card, and the totals say they leave it out.
TEST(Summary, CoinsWithoutAPriceAreNamedNotCountedAsZero) {
    TFundsList Funds;
    auto Add = [&](const char* Sym, TExtended Qty, TExtended Fiat, TExtended Btc) {
        auto C = std::make_unique<TCoinStatus>(QString::fromUtf8(Sym), Qty);
        C->PriceFIAT = Fiat;
        C->PriceBTC = Btc;
        return Funds.Add(std::move(C));
    };
    const TCoinStatus* Btc = Add("BTC", 0.5L, 0, 1);
    Add("EUR", -19000, 1, 0.00003L);
    Add("XYZ", 10, 0, 0);
    Add("OLD", 0, 0, 0); // sold out: not held, not counted
    struct Case {
        int Currency, Kind;
        const char* Expected;
    };
    for (const Case& K : {Case{0, 1, "no price"}, Case{0, 2, "no price"}, Case{1, 1, "1 Ƀ"}, Case{0, 0, ""}})
        EXPECT_EQ(CoinFigureText(*Btc, K.Currency, K.Kind, QStringLiteral("€")).toStdString(), K.Expected);
    EXPECT_EQ(CoinsWithoutPrice(Funds, 0), 2);
    EXPECT_EQ(CoinsWithoutPrice(Funds, 1), 1);
    EXPECT_EQ(TotalValueText(-19000, 2, QStringLiteral("€"), 2).toStdString(),
              "-19000.00 € (2 coins without a price)");
    EXPECT_EQ(TotalValueText(0.5L, 8, QStringLiteral("₿"), 1).toStdString(),
              "0.50000000 ₿ (1 coin without a price)");
    EXPECT_EQ(TotalValueText(12.5L, 2, QStringLiteral("€"), 0).toStdString(), "12.50 €");
}

TEST(Summary, AllocationSlices) {
    TFundsList Funds;
    auto Add = [&](const char* Sym, TExtended Qty, TExtended Price) {
        auto C = std::make_unique<TCoinStatus>(QString::fromUtf8(Sym), Qty);
        C->PriceFIAT = Price;
        Funds.Add(std::move(C));
    };
    Add("BTC", 1, 98);
    Add("ETH", 1, 1.5L);
    Add("LTC", 1, 0.5L);
    auto Slices = AllocationSlices(Funds, 100);
    ASSERT_EQ(Slices.size(), 3u);
    EXPECT_EQ(Slices[2].Label, QStringLiteral("Other"));
    EXPECT_EQ(Slices[2].Value, 0.5L);

    TFundsList Edge;
    auto C = std::make_unique<TCoinStatus>(QStringLiteral("X"), 1);
    C->PriceFIAT = 1; // exactly 1 %
    Edge.Add(std::move(C));
    auto N = std::make_unique<TCoinStatus>(QStringLiteral("N"), -2);
    N->PriceFIAT = 1; // negative: lowers Other below 0
    Edge.Add(std::move(N));
    EXPECT_TRUE(AllocationSlices(Edge, 100).empty());
    EXPECT_TRUE(AllocationSlices(Funds, 0.99L).empty());

    // A held coin nobody could price is named after the priced slices, of no size, also when nothing
    // else has a price.
    Add("XYZ", 10, 0);
    Slices = AllocationSlices(Funds, 100);
    ASSERT_EQ(Slices.size(), 4u);
    EXPECT_EQ(Slices[3].Label, QStringLiteral("XYZ"));
    EXPECT_FALSE(Slices[3].Priced);
    EXPECT_EQ(Slices[3].Value, 0);
    TFundsList Unpriced;
    Unpriced.Add(std::make_unique<TCoinStatus>(QStringLiteral("ABC"), 3));
    ASSERT_EQ(AllocationSlices(Unpriced, 0).size(), 1u);
    EXPECT_EQ(CoinsWithoutPriceNames(Funds, 0), QStringList{QStringLiteral("XYZ")});
}

namespace {
class TRecordView : public TValueSeriesView {
  public:
    void SeriesNoData() override { ++NoData; }
    void SeriesReady(const QString& Sym, const TGraphParams& P, const TResAr& BTC,
                     const TResAr& FIAT) override {
        Drawn = true;
        Fiat = FIAT;
        Btc = BTC;
        Params = P;
        DrawnSym = Sym;
    }
    int NoData = 0;
    bool Drawn = false;
    TResAr Fiat, Btc;
    TGraphParams Params;
    QString DrawnSym;
};
} // namespace

TEST(ValueSeries, PortfolioUpdateAgainstFakePriceService) {
    TFakeHttpServer Fake;
    const TServiceURLs Saved = ServiceURLs();
    ServiceURLs().PriceService = Fake.BaseURL();
    SetFIATCurrency(QStringLiteral("EUR"));
    Fake.OnRequest([](const TRecordedRequest& R) {
        // BTC in EUR: rising from 100 to 200 over the points; anything in BTC of BTC is asked nowhere.
        std::string Closes;
        const bool InBtc = R.Target.find("tsym=BTC") != std::string::npos;
        for (int I = 0; I <= 180; ++I)
            Closes += (I ? "," : "") + std::string("{\"time\":") + std::to_string(1700000000 + I * 86400) +
                      ",\"close\":" + std::to_string(InBtc ? 1.0 : 100.0 + I * (100.0 / 180)) + "}";
        return TFakeReply{200, "{\"Data\":[" + Closes + "]}"};
    });
    TFakeListener Host;
    TLedger Ledger(Host);
    TBackgroundWork Work;
    Work.SleepMs = [](int) {};
    TLogger Logger(Work, {});
    TPriceService Prices(Logger, Work);
    TRecordView View;
    TValueSeries Series(Ledger, Work, Prices, View);
    Series.Now = [] { return Now; };

    Series.UpdateHistoValues(1);
    EXPECT_EQ(View.NoData, 1);
    EXPECT_EQ(Fake.RequestCount(), 0u);

    Ledger.AddTrade(MakeEntry('D', DateTimeFromQDateTime(Now.addYears(-1)), "BTC", "EUR", 2), false);
    Ledger.AdjustFunds(QStringLiteral("BTC"), 0);
    Series.UpdateHistoValues(1);
    QElapsedTimer T;
    T.start();
    while (!View.Drawn && T.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(View.Drawn);
    EXPECT_TRUE(View.DrawnSym.isEmpty());
    ASSERT_EQ(View.Fiat.size(), 181u);
    EXPECT_NEAR(static_cast<double>(View.Fiat.front()), 200, 1e-9);
    EXPECT_NEAR(static_cast<double>(View.Fiat.back()), 400, 1e-9);
    EXPECT_NEAR(static_cast<double>(View.Btc.back()), 2, 1e-12); // BTC only: the BTC series is its quantity
    EXPECT_NEAR(static_cast<double>(Ledger.FundsList.Find(QStringLiteral("BTC"))->ChangeFIAT), 100, 1e-9);
    EXPECT_FALSE(Work.IsUpdating());

    // Money held in the FIAT currency itself counts at price 1, without a request.
    TLedger Cash(Host);
    Cash.AddTrade(MakeEntry('D', DateTimeFromQDateTime(Now.addYears(-1)), "EUR", "EUR", 250), false);
    TRecordView CashView;
    TValueSeries CashSeries(Cash, Work, Prices, CashView);
    CashSeries.Now = [] { return Now; };
    const size_t Requests = Fake.RequestCount();
    CashSeries.UpdateHistoValues(1);
    T.restart();
    while (!CashView.Drawn && T.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(CashView.Drawn);
    EXPECT_EQ(CashView.Fiat.back(), 250);
    EXPECT_EQ(Fake.RequestCount(), Requests + 1); // only the BTC price of EUR was asked for
    ServiceURLs() = Saved;
}
