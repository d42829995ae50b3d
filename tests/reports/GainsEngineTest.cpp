#include "reports/GainsEngine.h"
#include "reports/ReportWriter.h"
#include "reports/ShortfallText.h"
#include "reports/YearSummary.h"

#include "support/FakeLedgerListener.h"
#include "support/FixedPrices.h"
#include "support/SampleLedgers.h"
#include "support/TestData.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>

namespace {

// Equal, or both not a number: grid and CSV rows may hold NaN quantities.
bool Same(long double A, long double B) {
    return A == B || (std::isnan(A) && std::isnan(B));
}

struct TRow {
    QString Sym;
    TExtended Qty, Cost, Proceeds, Gain, Taxable;
    TDateTime Acquired, Sold;
    bool NoPurchase = false;
    QString Pool, Note;
    bool operator==(const TRow& O) const {
        return Sym == O.Sym && Same(Qty, O.Qty) && Same(Cost, O.Cost) && Same(Proceeds, O.Proceeds) &&
               Same(Gain, O.Gain) && Same(Taxable, O.Taxable) && Acquired == O.Acquired && Sold == O.Sold &&
               NoPurchase == O.NoPurchase && Pool == O.Pool && Note == O.Note;
    }
};

class TCollect : public TReportSink {
  public:
    std::vector<TRow> Rows;
    struct TTrade {
        QString OrderId;
        TExtended Gain;
        bool operator==(const TTrade& O) const { return OrderId == O.OrderId && Same(Gain, O.Gain); }
    };
    std::vector<TTrade> Trades;
    std::vector<std::pair<TIncomeKind, TExtended>> Income;
    void GainRow(const TGainRow& R) override {
        Rows.push_back({R.Sym, R.Qty, R.Cost, R.Proceeds, R.Gain, R.Taxable, R.Acquired, R.Sold, R.NoPurchase,
                        R.Pool, R.Note});
    }
    void TradeRow(const TTradeData& E, TExtended, TExtended Gain, const QString&) override {
        Trades.push_back({E.OrderId, Gain});
    }
    void IncomeRow(const TTradeData&, TIncomeKind Kind, TExtended Value) override {
        Income.emplace_back(Kind, Value);
    }
};

class GainsEngineTest : public ::testing::Test {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};
    TFixedPrices Prices;
    void SetUp() override {
        SetFIATCurrency(QStringLiteral("EUR"));
        Prices.Prices[QStringLiteral("BTC")] = 3000;
        Prices.Prices[QStringLiteral("ETH")] = 100;
    }
    void Add(std::unique_ptr<TTradeData> T) { Ledger.AddTrade(std::move(T), false); }
    TCollect Run(int Order, int Mode = 0, TDateTime From = 0, TDateTime To = 0, int Months = 12) {
        TCollect Sink;
        TReportParams P{Mode, Order, Months, From, To};
        TGainsEngine Engine(Ledger, Prices, Sink, P);
        Engine.Run();
        return Sink;
    }
};

} // namespace

TEST_F(GainsEngineTest, FifoAndLifoSlices) {
    Add(MakeEntry('D', 43000, "BTC", "EUR", 1, 0, 1000));
    Add(MakeEntry('D', 43001, "BTC", "EUR", 1, 0, 2000));
    Add(MakeEntry('S', 43002, "BTC", "EUR", 1.5L, 3000));
    struct Case {
        int Order;
        std::vector<std::pair<TExtended, TExtended>> Slices; // qty, cost
    };
    for (const Case& C : {Case{0, {{1, 1000}, {0.5L, 1000}}}, Case{1, {{1, 2000}, {0.5L, 500}}}}) {
        const TCollect R = Run(C.Order);
        ASSERT_EQ(R.Rows.size(), C.Slices.size()) << C.Order;
        for (size_t I = 0; I < R.Rows.size(); ++I) {
            EXPECT_EQ(R.Rows[I].Qty, C.Slices[I].first);
            EXPECT_EQ(R.Rows[I].Cost, C.Slices[I].second);
            EXPECT_EQ(R.Rows[I].Proceeds, C.Slices[I].first * 3000);
        }
        const TCollect T = Run(C.Order, 1);
        ASSERT_EQ(T.Trades.size(), 1u);
        EXPECT_EQ(T.Trades[0].Gain, 4500 - (C.Order == 0 ? 2000 : 2500));
    }
}

namespace {

TDateTime Noon(int Y, int M, int D) {
    return EncodeDateTime(QDate(Y, M, D), QTime(12, 0));
}

std::unique_ptr<TTradeData> On(const char* Exchange, std::unique_ptr<TTradeData> E, std::int32_t Id = 0) {
    E->Exchange = QString::fromUtf8(Exchange);
    E->ID = Id;
    return E;
}

// A row as a worked example gives it: quantity, acquisition day (0: no known purchase), cost,
// proceeds, taxable gain.
struct TExpectedRow {
    TExtended Qty;
    TDateTime Acquired;
    TExtended Cost, Proceeds, Taxable;
};

struct TWorkedCase {
    const char* What;
    std::function<void(TLedger&)> Fill;
    TReportParams Params;
    std::vector<TExpectedRow> Rows;
    TExtended Income = 0;
    bool EveryOrder = false; // one lot to choose from at each step: FIFO, LIFO and HIFO agree
};

} // namespace

// Worked cases with figures checked by hand against the rules users file under. Sources:
// - IRS, "Frequently Asked Questions on Virtual Currency Transactions": the basis of virtual currency
//   bought "is the amount you spent to acquire the virtual currency, including fees, commissions and
//   other acquisition costs"; IRS Publication 544: the amount realized is what was received less the
//   selling expenses.
// - IRS Publication 550, "Holding Period": bought on February 5 and sold on February 5 a year later is
//   not more than one year; sold on February 6 it is. § 23 EStG with §§ 187, 188 BGB counts the same
//   way: the year ends on the day of the acquisition's date a year later, a month-end clamped.
// - Per-wallet pools: the public worked example of two exchanges (E1 buys 2 at 1000 and 2 at 3000, E2
//   2 at 2000 and 2 at 4000, E1 sells 4 at 5000): one pool gives a gain of 14 000, E1's own lots 12 000.
TEST_F(GainsEngineTest, WorkedCasesInEveryOrderGiveTheFiguresTaxRulesExpect) {
    TReportParams Fifo;
    TReportParams Year2022;
    Year2022.DateFrom = EncodeDateTime(QDate(2022, 1, 1));
    Year2022.DateTo = EncodeDateTime(QDate(2022, 12, 31));
    TReportParams PerExchange;
    PerExchange.Lots = lpExchange;
    TReportParams NoPeriod;
    NoPeriod.TaxFreeMonths = -1;
    const auto In = [](TReportParams P, int Order) {
        P.Order = Order;
        return P;
    };
    const auto YearExample = [](TLedger& L) {
        L.AddTrade(MakeEntry('B', Noon(2021, 1, 15), "BTC", "EUR", 1, 10000), false);
        L.AddTrade(MakeEntry('B', Noon(2021, 6, 1), "BTC", "EUR", 1, 50000), false);
        L.AddTrade(MakeEntry('S', Noon(2021, 7, 1), "BTC", "EUR", 1, 40000), false);
        L.AddTrade(MakeEntry('S', Noon(2022, 3, 1), "BTC", "EUR", 1, 40000), false);
    };
    const auto TwoExchanges = [](TLedger& L) {
        L.AddTrade(On("E1", MakeEntry('B', Noon(2020, 1, 1), "BTC", "EUR", 2, 1000)), false);
        L.AddTrade(On("E2", MakeEntry('B', Noon(2020, 1, 2), "BTC", "EUR", 2, 2000)), false);
        L.AddTrade(On("E1", MakeEntry('B', Noon(2020, 1, 3), "BTC", "EUR", 2, 3000)), false);
        L.AddTrade(On("E2", MakeEntry('B', Noon(2020, 1, 4), "BTC", "EUR", 2, 4000)), false);
        L.AddTrade(On("E1", MakeEntry('S', Noon(2020, 1, 5), "BTC", "EUR", 4, 5000)), false);
    };
    const auto Beyond = [](TLedger& L) {
        L.AddTrade(On("Kraken", MakeEntry('B', Noon(2019, 1, 1), "BTC", "EUR", 1, 6000)), false);
        L.AddTrade(On("Binance", MakeEntry('B', Noon(2019, 2, 1), "BTC", "EUR", 1, 8000)), false);
        L.AddTrade(On("Binance", MakeEntry('S', Noon(2019, 6, 1), "BTC", "EUR", 2.5L, 7000)), false);
    };
    const TWorkedCase Cases[] = {
        {"a year's report: the 2022 sale takes the 50 000 lot, as in the report of all years",
         YearExample,
         Year2022,
         {{1, Noon(2021, 6, 1), 50000, 40000, -10000}}},
        {"all years",
         YearExample,
         Fifo,
         {{1, Noon(2021, 1, 15), 10000, 40000, 30000}, {1, Noon(2021, 6, 1), 50000, 40000, -10000}}},
        {"fees in EUR: the buy's in the cost, the sale's off the proceeds",
         [](TLedger& L) {
             L.AddTrade(MakeEntry('B', Noon(2021, 1, 1), "BTC", "EUR", 1, 10000, 0, "EUR", 50), false);
             L.AddTrade(MakeEntry('S', Noon(2021, 5, 1), "BTC", "EUR", 1, 20000, 0, "EUR", 100), false);
         },
         Fifo,
         {{1, Noon(2021, 1, 1), 10050, 19900, 9850}},
         0,
         true},
        {"a sale's fee in the coin sold is a disposal of its own at its value",
         [](TLedger& L) {
             L.AddTrade(MakeEntry('B', Noon(2021, 1, 1), "BTC", "EUR", 2, 10000), false);
             L.AddTrade(MakeEntry('S', Noon(2021, 5, 1), "BTC", "EUR", 1, 20000, 0, "BTC", 0.01L), false);
         },
         // The fee is worth 0.01 × 20 000 = 200: the sale brings in 19 800, the fee coins 200.
         Fifo,
         {{0.01L, Noon(2021, 1, 1), 100, 200, 100}, {1, Noon(2021, 1, 1), 10000, 19800, 9800}},
         0,
         true},
        {"a buy's fee in a third coin is valued at that coin's price",
         [](TLedger& L) {
             L.AddTrade(MakeEntry('D', Noon(2021, 1, 1), "ETH", "EUR", 1, 80), false);
             // ETH is worth 100 at any moment here: the fee of 0.5 ETH adds 50 to the lot.
             L.AddTrade(MakeEntry('B', Noon(2021, 2, 1), "BTC", "EUR", 1, 10000, 0, "ETH", 0.5L), false);
             L.AddTrade(MakeEntry('S', Noon(2021, 3, 1), "BTC", "EUR", 1, 11000), false);
         },
         Fifo,
         {{0.5L, Noon(2021, 1, 1), 40, 50, 10}, {1, Noon(2021, 2, 1), 10050, 11000, 950}},
         0,
         true},
        {"a sale beyond its lots: the rest at cost 0, all of it taxable",
         Beyond,
         Fifo,
         {{1, Noon(2019, 1, 1), 6000, 7000, 1000},
          {1, Noon(2019, 2, 1), 8000, 7000, -1000},
          {0.5L, 0, 0, 3500, 3500}}},
        {"per exchange: Binance's sale cannot take Kraken's lot",
         Beyond,
         PerExchange,
         {{1, Noon(2019, 2, 1), 8000, 7000, -1000}, {1.5L, 0, 0, 10500, 10500}},
         0,
         true},
        {"the leap-year edge: the day after 1 March is past the year, 29 February is not",
         [](TLedger& L) {
             L.AddTrade(MakeEntry('B', Noon(2019, 3, 1), "BTC", "EUR", 3, 1000), false);
             L.AddTrade(MakeEntry('S', Noon(2020, 2, 29), "BTC", "EUR", 1, 2000), false);
             L.AddTrade(MakeEntry('S', Noon(2020, 3, 1), "BTC", "EUR", 1, 2000), false);
             L.AddTrade(MakeEntry('S', Noon(2020, 3, 2), "BTC", "EUR", 1, 2000), false);
         },
         Fifo,
         {{1, Noon(2019, 3, 1), 1000, 2000, 1000},
          {1, Noon(2019, 3, 1), 1000, 2000, 1000},
          {1, Noon(2019, 3, 1), 1000, 2000, 0}},
         0,
         true},
        {"no tax-free period: a gain of years ago is taxable",
         YearExample,
         NoPeriod,
         {{1, Noon(2021, 1, 15), 10000, 40000, 30000}, {1, Noon(2021, 6, 1), 50000, 40000, -10000}}},
        {"one pool: the oldest lots of both exchanges",
         TwoExchanges,
         Fifo,
         {{2, Noon(2020, 1, 1), 2000, 10000, 8000}, {2, Noon(2020, 1, 2), 4000, 10000, 6000}}},
        {"per exchange: E1's own lots",
         TwoExchanges,
         PerExchange,
         {{2, Noon(2020, 1, 1), 2000, 10000, 8000}, {2, Noon(2020, 1, 3), 6000, 10000, 4000}}},
        {"a staking reward sold within the year: income at receipt, its value the lot's cost",
         [](TLedger& L) {
             L.AddTrade(On("", MakeEntry('D', Noon(2021, 2, 1), "DOT", "EUR", 10, 5), 77), false);
             L.AddTrade(MakeEntry('S', Noon(2021, 6, 1), "DOT", "EUR", 10, 8), false);
         },
         [] {
             TReportParams P;
             P.Income[77] = TIncomeKind::Staking;
             return P;
         }(),
         {{10, Noon(2021, 2, 1), 50, 80, 30}},
         50,
         true},
        {"a buy's fee in the coin it pays with: the coins leave as a disposal, their value joins the lot",
         [](TLedger& L) {
             L.AddTrade(MakeEntry('D', Noon(2021, 1, 1), "BTC", "EUR", 1, 10000), false);
             // 10 ETH for 0.5 BTC, BTC worth 3000 here: 150 EUR an ETH, and a fee of 0.001 BTC worth 3.
             L.AddTrade(MakeEntry('B', Noon(2021, 2, 1), "ETH", "BTC", 10, 0.05L, 0, "BTC", 0.001L), false);
             L.AddTrade(MakeEntry('S', Noon(2021, 3, 1), "ETH", "EUR", 10, 200), false);
         },
         Fifo,
         {{0.001L, Noon(2021, 1, 1), 10, 3, -7},
          {0.5L, Noon(2021, 1, 1), 5000, 1500, -3500},
          {10, Noon(2021, 2, 1), 1503, 2000, 497}},
         0,
         true},
        // The orders that choose among several lots, each worked by hand.
        {"a year's report, LIFO: the 2021 sale took the 50 000 lot, the 2022 sale the one held past the year",
         YearExample,
         In(Year2022, moLIFO),
         {{1, Noon(2021, 1, 15), 10000, 40000, 0}}},
        {"a year's report, HIFO: the same",
         YearExample,
         In(Year2022, moHIFO),
         {{1, Noon(2021, 1, 15), 10000, 40000, 0}}},
        {"one pool, LIFO: the newest lots of both",
         TwoExchanges,
         In(Fifo, moLIFO),
         {{2, Noon(2020, 1, 4), 8000, 10000, 2000}, {2, Noon(2020, 1, 3), 6000, 10000, 4000}}},
        {"one pool, HIFO: the dearest of both",
         TwoExchanges,
         In(Fifo, moHIFO),
         {{2, Noon(2020, 1, 4), 8000, 10000, 2000}, {2, Noon(2020, 1, 3), 6000, 10000, 4000}}},
        {"per exchange, LIFO: E1's newest first",
         TwoExchanges,
         In(PerExchange, moLIFO),
         {{2, Noon(2020, 1, 3), 6000, 10000, 4000}, {2, Noon(2020, 1, 1), 2000, 10000, 8000}}},
        {"per exchange, HIFO: E1's dearest first",
         TwoExchanges,
         In(PerExchange, moHIFO),
         {{2, Noon(2020, 1, 3), 6000, 10000, 4000}, {2, Noon(2020, 1, 1), 2000, 10000, 8000}}},
        {"beyond its lots, LIFO: the newer lot first",
         Beyond,
         In(Fifo, moLIFO),
         {{1, Noon(2019, 2, 1), 8000, 7000, -1000},
          {1, Noon(2019, 1, 1), 6000, 7000, 1000},
          {0.5L, 0, 0, 3500, 3500}}},
        {"beyond its lots, HIFO: the dearer lot first",
         Beyond,
         In(Fifo, moHIFO),
         {{1, Noon(2019, 2, 1), 8000, 7000, -1000},
          {1, Noon(2019, 1, 1), 6000, 7000, 1000},
          {0.5L, 0, 0, 3500, 3500}}},
    };
    for (const TWorkedCase& C : Cases)
        for (const int Order : {moFIFO, moLIFO, moHIFO}) {
            TLedger L(Host);
            C.Fill(L);
            TReportParams P = C.Params;
            P.Order = Order;
            TCollect Sink;
            TGainsEngine(L, Prices, Sink, P).Run();
            TReportParams PerTrade = P;
            PerTrade.Mode = rmTrades;
            TCollect Trades;
            TGainsEngine(L, Prices, Trades, PerTrade).Run();
            if (!C.EveryOrder && Order != C.Params.Order)
                continue;
            ASSERT_EQ(Sink.Rows.size(), C.Rows.size()) << C.What << " order " << Order;
            TExtended Gains = 0;
            for (size_t I = 0; I < C.Rows.size(); ++I) {
                const TRow& R = Sink.Rows[I];
                const TExpectedRow& E = C.Rows[I];
                EXPECT_NEAR(static_cast<double>(R.Qty), static_cast<double>(E.Qty), 1e-12) << C.What << I;
                EXPECT_EQ(R.NoPurchase, E.Acquired == 0) << C.What << I;
                if (E.Acquired != 0) {
                    EXPECT_EQ(R.Acquired, E.Acquired) << C.What << I;
                }
                EXPECT_NEAR(static_cast<double>(R.Cost), static_cast<double>(E.Cost), 1e-8) << C.What << I;
                EXPECT_NEAR(static_cast<double>(R.Proceeds), static_cast<double>(E.Proceeds), 1e-8)
                    << C.What << I;
                EXPECT_NEAR(static_cast<double>(R.Taxable), static_cast<double>(E.Taxable), 1e-8)
                    << C.What << I;
                EXPECT_EQ(R.Note, E.Acquired == 0 ? QStringLiteral("no known purchase") : QString())
                    << C.What;
                Gains += R.Gain;
            }
            // Both layouts agree on the gain of every sale.
            TExtended TradeGains = 0;
            for (const auto& T : Trades.Trades)
                TradeGains += T.Gain;
            EXPECT_NEAR(static_cast<double>(TradeGains), static_cast<double>(Gains), 1e-8) << C.What;
            TExtended Income = 0;
            for (const auto& I : Sink.Income)
                Income += I.second;
            EXPECT_EQ(Income, C.Income) << C.What;
        }
}

TEST(HoldingPeriod, CalendarMonthsFromTheDayAfterTheAcquisition) {
    // IRS Publication 550, "Holding Period", and § 23 EStG with §§ 187, 188 BGB (see above).
    struct Case {
        QDate Bought, Sold;
        int Months;
        bool Longer;
    };
    const Case Cases[] = {
        {{2023, 2, 5}, {2024, 2, 5}, 12, false},  {{2023, 2, 5}, {2024, 2, 6}, 12, true},
        {{2019, 3, 1}, {2020, 2, 29}, 12, false}, {{2019, 3, 1}, {2020, 3, 2}, 12, true},
        {{2019, 1, 31}, {2019, 2, 28}, 1, false}, {{2019, 1, 31}, {2019, 3, 1}, 1, true},
        {{2020, 1, 31}, {2020, 2, 29}, 1, false}, {{2019, 5, 5}, {2019, 5, 5}, 0, false},
        {{2019, 5, 5}, {2019, 5, 6}, 0, true},    {{2010, 1, 1}, {2030, 1, 1}, -1, false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(HeldLongerThan(EncodeDateTime(C.Bought, QTime(23, 59)), EncodeDateTime(C.Sold, QTime(0, 1)),
                                 C.Months),
                  C.Longer)
            << C.Bought.toString(Qt::ISODate).toStdString() << " "
            << C.Sold.toString(Qt::ISODate).toStdString();
}

TEST_F(GainsEngineTest, TransferMovesCheapLotsToTheExchangeThatSellsThem) {
    // Cheap on A, dear on B; B sells; then A's cheap coins move to B and B sells again.
    Add(On("A", MakeEntry('B', Noon(2021, 1, 1), "BTC", "EUR", 1, 1000), 1));
    Add(On("B", MakeEntry('B', Noon(2021, 2, 1), "BTC", "EUR", 1, 5000), 2));
    Add(On("B", MakeEntry('S', Noon(2021, 3, 1), "BTC", "EUR", 1, 6000), 3));
    Add(On("A", MakeEntry('W', Noon(2021, 4, 1), "BTC", "EUR", 1, 0, 0, "BTC", 0), 4));
    Add(On("B", MakeEntry('D', Noon(2021, 4, 1) + 0.01, "BTC", "EUR", 0.999L, 0), 5)); // network fee 0.001
    Add(On("B", MakeEntry('S', Noon(2021, 5, 1), "BTC", "EUR", 0.999L, 6000), 6));
    struct Case {
        int Lots;
        std::vector<std::pair<TExtended, TExtended>> CostAndQty;
    };
    const Case Cases[] = {
        // One pool: the first sale takes the oldest lot (A's 1000), the second B's 5000.
        {lpUniversal, {{1000, 1}, {4995, 0.999L}}},
        // Apart: B's sale takes B's 5000; A's lot moves to B less the fee and keeps its cost and date.
        {lpExchange, {{5000, 1}, {999, 0.999L}}},
    };
    for (const Case& C : Cases) {
        TReportParams P;
        P.Lots = C.Lots;
        TCollect Sink;
        TGainsEngine(Ledger, Prices, Sink, P).Run();
        ASSERT_EQ(Sink.Rows.size(), 2u) << C.Lots;
        for (size_t I = 0; I < 2; ++I) {
            EXPECT_NEAR(static_cast<double>(Sink.Rows[I].Cost), static_cast<double>(C.CostAndQty[I].first),
                        1e-9);
            EXPECT_NEAR(static_cast<double>(Sink.Rows[I].Qty), static_cast<double>(C.CostAndQty[I].second),
                        1e-15);
        }
        EXPECT_EQ(Sink.Rows[1].Acquired, Noon(2021, C.Lots == lpExchange ? 1 : 2, 1));
        EXPECT_EQ(Sink.Rows[1].Pool, C.Lots == lpExchange ? QStringLiteral("B") : QString());
    }
}

TEST_F(GainsEngineTest, WhatIsMissingIsSaidInTheRowAndNamedOnce) {
    Add(On("Binance", MakeEntry('D', Noon(2019, 1, 2), "DOT", "EUR", 2, 0)));  // no DOT price anywhere
    Add(On("Binance", MakeEntry('S', Noon(2019, 6, 1), "DOT", "EUR", 3, 10))); // one more than held
    Add(On("Binance", MakeEntry('W', Noon(2019, 6, 2), "BTC", "EUR", 0.5L, 0)));
    TCollect Sink;
    TGainsEngine Engine(Ledger, Prices, Sink, {});
    Engine.Run();
    ASSERT_EQ(Sink.Rows.size(), 2u);
    EXPECT_EQ(Sink.Rows[0].Note, QStringLiteral("no price for DOT on 2019-01-02"));
    EXPECT_EQ(Sink.Rows[1].Note, QStringLiteral("no known purchase"));
    EXPECT_EQ(Sink.Rows[1].Taxable, 10);
    ASSERT_EQ(Engine.Shortfalls().size(), 2u);
    EXPECT_EQ(
        ShortfallText(Engine.Shortfalls()),
        QStringLiteral("1 sale without a known purchase: 1 DOT on 01.06.2019 (Binance), counted at cost 0: "
                       "import the missing history\n"
                       "1 withdrawal or fee beyond the known purchases: 0.5 BTC on 02.06.2019 (Binance): "
                       "import the missing history"));
    EXPECT_EQ(Engine.Missing().Count(), 1);
}

TEST_F(GainsEngineTest, DepositPricesFramesAndTaxFreeMonths) {
    Add(MakeEntry('D', 43000.25, "ETH", "EUR", 2, 70)); // price typed: no request
    Add(MakeEntry('D', 43000.5, "BTC", "EUR", 1, 0));   // price from the service
    const TDateTime Sale = EncodeDateTime(QDate(2018, 12, 31), QTime(18, 0));
    Add(MakeEntry('S', Sale, "BTC", "EUR", 0.5L, 3000));
    Add(MakeEntry('S', Sale, "ETH", "EUR", 1, 100));
    const TCollect R = Run(0, 0, EncodeDateTime(QDate(2018, 1, 1)), EncodeDateTime(QDate(2018, 12, 31)));
    // Both deposits lie before the frame and stay whole lots; the sales on the last day are in.
    ASSERT_EQ(R.Rows.size(), 2u);
    EXPECT_EQ(Ledger.TradesList[0]->PriceFIAT, 70);
    EXPECT_EQ(Ledger.TradesList[1]->PriceFIAT, 3000);
    EXPECT_EQ(R.Rows[0].Sym, QStringLiteral("ETH"));
    EXPECT_EQ(R.Rows[0].Cost, 70);
    EXPECT_EQ(R.Rows[0].Gain, 30);
    EXPECT_EQ(R.Rows[0].Taxable, 0); // held fifteen months
}

TEST_F(GainsEngineTest, CexBuyIsValuedAtTheSameUtcMomentAsItsPurchaseLookup) {
    // CEX entries carry the exchange's UTC time as their date; the test zone is an hour off UTC.
    struct TRecording : TPriceSource {
        std::vector<std::pair<QString, std::int64_t>> Asked;
        QString Host() const override { return QStringLiteral("recording"); }
        TPriceAnswer MomentPrice(TRESTConnection&, const QString& Sym, const QString& Quote,
                                 std::int64_t Seconds) override {
            Asked.emplace_back(Sym, Seconds * 1000);
            return PriceAnswer(Quote, 100);
        }
    } Recording;
    const TDateTime Bought = EncodeDateTime(QDate(2018, 1, 5), QTime(14, 3, 22));
    Add(MakeEntry('D', Bought - 10, "BTC", "EUR", 2, 50));
    // Buys ETH with BTC: the BTC given away is valued at the buy's own moment.
    auto Buy = MakeEntry('B', Bought, "ETH", "BTC", 1, 0.05L);
    Buy->Exchange = QStringLiteral("CEX");
    Add(std::move(Buy));
    const std::int64_t Utc = DateTimeToUnixSeconds(Bought) * 1000;
    const std::vector<std::pair<QString, std::int64_t>> Expected{{QStringLiteral("BTC"), Utc},
                                                                 {QStringLiteral("BTC"), Utc}};
    // The prices fetched before the pass are the ones it asks for.
    std::vector<std::pair<QString, std::int64_t>> Prefetched;
    ForEachPriceLookup(Ledger, {0, 0, 12, 0, 0},
                       [&](const QString& Sym, std::int64_t Ms) { Prefetched.emplace_back(Sym, Ms); });
    EXPECT_EQ(Prefetched, Expected);
    TCollect Sink;
    TGainsEngine Engine(Ledger, Recording, Sink, {0, 0, 12, 0, 0});
    Engine.Run();
    EXPECT_EQ(Recording.Asked, Expected);
}

// Random ledgers, with zero, negative and unreadable numbers, equal dates, transfers and fees in any coin:
// the heaps give exactly the slices of plain lists searched whole, with one pool and per exchange; and a
// period's rows are the rows of the report of all years that were sold in the period.
TEST(GainsEngineDifferential, HeapsMatchPlainListsAndAPeriodIsASliceOfAllYears) {
    SetFIATCurrency(QStringLiteral("EUR"));
    std::mt19937 Random(20181231);
    const char* Assets[] = {"EUR", "BTC", "ETH", "LTC"};
    TFixedPrices Prices;
    Prices.Prices[QStringLiteral("BTC")] = 5000;
    Prices.Prices[QStringLiteral("ETH")] = 300;
    Prices.Prices[QStringLiteral("LTC")] = 0; // no price known
    TFakeListener Host;
    int Compared = 0;
    int SlicedRows = 0;
    const auto Odd = [&Random](TExtended Normal) -> TExtended {
        switch (Random() % 16) {
        case 0:
            return 0;
        case 1:
            return -Normal;
        case 2:
            return std::numeric_limits<TExtended>::quiet_NaN();
        default:
            return Normal;
        }
    };
    for (int Round = 0; Round < 2000; ++Round) {
        TLedger Ledger(Host);
        const int Count = 1 + static_cast<int>(Random() % 60);
        TExtended LastWithdrawn = 0;
        const char* LastLeft = "BTC";
        for (int I = 0; I < Count; ++I) {
            const char Kind = "DWBS"[Random() % 4];
            const TDateTime Date = 43000 + static_cast<int>(Random() % 20) * 0.5; // many equal dates
            const char* Left = Assets[1 + Random() % 3];
            const char* Right = Kind == 'D' || Kind == 'W' ? "EUR" : Assets[Random() % 4];
            TExtended Qty = Odd((1 + Random() % 400) / 100.0L);
            // Deposits that take in what was withdrawn before, less a network fee: transfers.
            if (Kind == 'D' && LastWithdrawn > 0 && Random() % 2 == 0) {
                Qty = LastWithdrawn * (Random() % 2 == 0 ? 1 : 0.99L);
                Left = LastLeft;
            }
            if (Kind == 'W') {
                LastWithdrawn = Qty;
                LastLeft = Left;
            }
            const TExtended Price = (Random() % 5 == 0) ? 0 : Odd((1 + Random() % 900) / 100.0L);
            const char* FeeSym = (Random() % 3 == 0) ? Assets[Random() % 4] : "";
            const TExtended FeeQty = Odd((Random() % 50) / 1000.0L);
            auto E = MakeEntry(Kind, Date, Left, Right, Qty, Price, 0, FeeSym, FeeQty);
            // Three exchanges and none, so that withdrawals and deposits pair and pools differ.
            const char* Exchanges[] = {"A", "B", "C", ""};
            E->Exchange = QString::fromUtf8(Exchanges[Random() % 4]);
            E->ID = I + 1;
            Ledger.AddTrade(std::move(E), false);
        }
        TReportParams Params{static_cast<int>(Random() % 2), static_cast<int>(Random() % 3), 12, 0, 0};
        Params.Transfers = Random() % 2 == 0;
        Params.Lots = static_cast<int>(Random() % 2);
        Params.TaxFreeMonths = Random() % 4 == 0 ? -1 : 12;
        std::array<TCollect, 2> Sinks;
        for (int K = 0; K < 2; ++K) {
            TGainsEngine Engine(Ledger, Prices, Sinks[K], Params);
            Engine.UseLedgerScan = K == 1;
            Engine.Run();
        }
        ASSERT_EQ(Sinks[0].Rows, Sinks[1].Rows) << "round " << Round;
        ASSERT_EQ(Sinks[0].Trades, Sinks[1].Trades) << "round " << Round;
        Compared += static_cast<int>(Sinks[0].Rows.size() + Sinks[0].Trades.size());

        TReportParams Period = Params;
        Period.DateFrom = 43003;
        Period.DateTo = 43006;
        TCollect Sliced;
        TGainsEngine(Ledger, Prices, Sliced, Period).Run();
        std::vector<TRow> Expected;
        for (const TRow& R : Sinks[0].Rows)
            if (R.Sold >= 43003 && R.Sold < 43007)
                Expected.push_back(R);
        ASSERT_EQ(Sliced.Rows, Expected) << "round " << Round;
        SlicedRows += static_cast<int>(Expected.size());
    }
    EXPECT_GT(Compared, 5000);
    EXPECT_GT(SlicedRows, 500);
}

TEST(ReportCsv, EveryLayoutByteForByte) {
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    TLedger Ledger(Host);
    Ledger.AddTrade(MakeEntry('D', EncodeDateTime(QDate(2018, 1, 2), QTime(9, 0)), "BTC", "EUR", 1, 0, 1000),
                    false);
    // 5 ETH for 0.5 BTC, and a fee of 0.001 BTC worth 1 EUR (0.001 × 10 ETH × 100 EUR).
    Ledger.AddTrade(MakeEntry('S', EncodeDateTime(QDate(2018, 1, 5), QTime(14, 3, 22)), "BTC", "ETH", 0.5L,
                              10, 0, "BTC", 0.001L),
                    false);
    // 0.499 BTC are left: the sale of 1 BTC goes 0.501 beyond them.
    Ledger.AddTrade(MakeEntry('S', EncodeDateTime(QDate(2018, 1, 6), QTime(10, 0)), "BTC", "EUR", 1, 4000),
                    false);
    TFixedPrices Prices;
    Prices.Prices[QStringLiteral("BTC")] = 4469.12L;
    Prices.Prices[QStringLiteral("ETH")] = 100;
    struct Case {
        QLocale Locale;
        const char* Layouts[3];
    };
    const Case Cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"Asset;Date Acquired;Date Sold;Cost;Sale Proceeds;Gains;Taxable gains\r\n"
          "0.00100000 BTC;02.01.2018 9:00:00 AM;05.01.2018 2:03:22 PM;1.00;1.00;0.00;0.00;\r\n"
          "0.50000000 BTC;02.01.2018 9:00:00 AM;05.01.2018 2:03:22 PM;500.00;499.00;-1.00;-1.00;\r\n"
          "0.49900000 BTC;02.01.2018 9:00:00 AM;06.01.2018 10:00:00 AM;499.00;1996.00;1497.00;1497.00;\r\n"
          "0.50100000 BTC;;06.01.2018 10:00:00 AM;0.00;2004.00;2004.00;2004.00;no known purchase\r\n",
          "Date;Action;Asset;Qantity;Price;Fee;Proceeds;Gains\r\n"
          "05.01.2018 2:03:22 PM;Sell;BTC / ETH;0.50000000;10.00000000;0.00100000 BTC;500.00;-1.00;\r\n"
          "06.01.2018 10:00:00 AM;Sell;BTC / EUR;1.00000000;4000.00000000;0.00000000 ;4000.00;3501.00;"
          "no known purchase\r\n",
          "Year;Disposals;Proceeds;Cost;Gains;Losses;Net;Short-term net;Long-term net;Taxable;Income;"
          "Without known purchase\r\n"
          "2018;2;4500.00;1000.00;3501.00;-1.00;3500.00;3500.00;0.00;3500.00;0.00;2004.00;\r\n"}},
        {QLocale(QLocale::German, QLocale::Germany),
         {"Asset;Date Acquired;Date Sold;Cost;Sale Proceeds;Gains;Taxable gains\r\n"
          "0,00100000 BTC;02.01.2018 09:00:00;05.01.2018 14:03:22;1,00;1,00;0,00;0,00;\r\n"
          "0,50000000 BTC;02.01.2018 09:00:00;05.01.2018 14:03:22;500,00;499,00;-1,00;-1,00;\r\n"
          "0,49900000 BTC;02.01.2018 09:00:00;06.01.2018 10:00:00;499,00;1996,00;1497,00;1497,00;\r\n"
          "0,50100000 BTC;;06.01.2018 10:00:00;0,00;2004,00;2004,00;2004,00;no known purchase\r\n",
          "Date;Action;Asset;Qantity;Price;Fee;Proceeds;Gains\r\n"
          "05.01.2018 14:03:22;Sell;BTC / ETH;0,50000000;10,00000000;0,00100000 BTC;500,00;-1,00;\r\n"
          "06.01.2018 10:00:00;Sell;BTC / EUR;1,00000000;4000,00000000;0,00000000 ;4000,00;3501,00;"
          "no known purchase\r\n",
          "Year;Disposals;Proceeds;Cost;Gains;Losses;Net;Short-term net;Long-term net;Taxable;Income;"
          "Without known purchase\r\n"
          "2018;2;4500,00;1000,00;3501,00;-1,00;3500,00;3500,00;0,00;3500,00;0,00;2004,00;\r\n"}},
    };
    for (const Case& C : Cases) {
        TLocaleScope Scope(C.Locale);
        for (int Mode = rmGains; Mode <= rmSummary; ++Mode) {
            TReportParams Params;
            Params.Mode = Mode;
            TCsvReportWriter Writer(Params);
            TGainsEngine Engine(Ledger, Prices, Writer, Params);
            Engine.Run();
            Writer.Finish();
            EXPECT_EQ(Writer.Text().toStdString(), std::string(C.Layouts[Mode]))
                << C.Locale.name().toStdString();
        }
    }
}

// The summary is the capital-gains rows added up by the year they were sold in, with the limit applied
// to the short-term net: Germany's exemption works this way (§ 23 (3) sentence 5 EStG: 600 EUR until
// 2023, 1 000 EUR from 2024; a year at or above it is taxed whole).
TEST(YearSummary, AddsUpTheRowsAndAppliesTheYearlyLimit) {
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    TLedger Ledger(Host);
    const auto At = [](int Y, int M, int D) { return EncodeDateTime(QDate(Y, M, D), QTime(12, 0)); };
    Ledger.AddTrade(MakeEntry('B', At(2022, 1, 10), "BTC", "EUR", 3, 1000), false);
    Ledger.AddTrade(MakeEntry('S', At(2022, 6, 1), "BTC", "EUR", 1, 1500), false); // +500 short
    Ledger.AddTrade(MakeEntry('S', At(2023, 3, 1), "BTC", "EUR", 1, 1900), false); // +900 long
    Ledger.AddTrade(MakeEntry('B', At(2024, 2, 1), "ETH", "EUR", 2, 100), false);
    Ledger.AddTrade(MakeEntry('S', At(2024, 3, 1), "ETH", "EUR", 1, 1300), false); // +1200 short
    Ledger.AddTrade(MakeEntry('S', At(2024, 4, 1), "ETH", "EUR", 1, 50), false);   // -50 short
    auto Reward = MakeEntry('D', At(2024, 5, 1), "ETH", "EUR", 1, 200);
    Reward->ID = 9;
    Ledger.AddTrade(std::move(Reward), false);
    TFixedPrices Prices;
    TReportParams Params;
    Params.Mode = rmSummary;
    Params.ExemptBelow = 1000;
    Params.Income[9] = TIncomeKind::Staking;
    TYearSummary Summary(Params);
    TCollect Rows;
    struct TBoth : TReportSink {
        TReportSink& A;
        TReportSink& B;
        TBoth(TReportSink& X, TReportSink& Y) : A(X), B(Y) {}
        void GainRow(const TGainRow& R) override { A.GainRow(R), B.GainRow(R); }
        void IncomeRow(const TTradeData& E, TIncomeKind K, TExtended V) override {
            A.IncomeRow(E, K, V), B.IncomeRow(E, K, V);
        }
    } Both(Summary, Rows);
    TGainsEngine(Ledger, Prices, Both, Params).Run();
    const std::vector<TYearFigures> Years = Summary.Years();
    ASSERT_EQ(Years.size(), 3u);
    struct TExpected {
        int Year, Disposals;
        TExtended ShortNet, LongNet, Taxable, Income;
    };
    const TExpected Expected[] = {
        {2022, 1, 500, 0, 0, 0}, {2023, 1, 0, 900, 0, 0}, {2024, 2, 1150, 0, 1150, 200}};
    TExtended Net = 0, Proceeds = 0;
    for (size_t I = 0; I < 3; ++I) {
        EXPECT_EQ(Years[I].Year, Expected[I].Year);
        EXPECT_EQ(Years[I].Disposals, Expected[I].Disposals);
        EXPECT_EQ(Years[I].ShortTermNet, Expected[I].ShortNet) << Years[I].Year;
        EXPECT_EQ(Years[I].LongTermNet, Expected[I].LongNet) << Years[I].Year;
        EXPECT_EQ(Years[I].Taxable, Expected[I].Taxable) << Years[I].Year;
        EXPECT_EQ(Years[I].Income, Expected[I].Income) << Years[I].Year;
        EXPECT_EQ(Years[I].Net, Years[I].Gains + Years[I].Losses);
        EXPECT_EQ(Years[I].Net, Years[I].ShortTermNet + Years[I].LongTermNet);
        EXPECT_EQ(Years[I].Net, Years[I].Proceeds - Years[I].Cost);
        Net += Years[I].Net;
        Proceeds += Years[I].Proceeds;
    }
    EXPECT_EQ(Years[2].Losses, -50);
    // The columns add up to the capital-gains rows exactly.
    TExtended RowsNet = 0, RowsProceeds = 0;
    for (const TRow& R : Rows.Rows) {
        RowsNet += R.Gain;
        RowsProceeds += R.Proceeds;
    }
    EXPECT_EQ(Net, RowsNet);
    EXPECT_EQ(Proceeds, RowsProceeds);
    // A year's report of 2023 gives that year only, from the same lots.
    Params.DateFrom = EncodeDateTime(QDate(2023, 1, 1));
    Params.DateTo = EncodeDateTime(QDate(2023, 12, 31));
    TYearSummary Only(Params);
    TGainsEngine(Ledger, Prices, Only, Params).Run();
    ASSERT_EQ(Only.Years().size(), 1u);
    EXPECT_EQ(Only.Years()[0].LongTermNet, 900);
}

TEST(ReportCsv, KeptDayAndTimeTextsGiveEachValueItsOwnDate) {
    // Values over eleven years, each asked for twice in a shuffled order.
    std::vector<TDateTime> Values;
    for (int I = 0; I < 4000; ++I)
        Values.push_back(43101 + I * 0.37 + (I % 3) / 86400.0);
    Values.insert(Values.end(), Values.begin(), Values.end());
    std::shuffle(Values.begin(), Values.end(), std::mt19937(3));
    TReportFormat Format;
    for (const TDateTime V : Values)
        ASSERT_EQ(Format.Date(V), FormatReportDate(V)) << V;
    EXPECT_EQ(FormatReportDate(EncodeDateTime(QDate(2018, 3, 1), QTime(14, 5, 9))),
              QStringLiteral("01.03.2018 2:05:09 PM"));
}

TEST(ReportCsv, TradeRowWithoutPriceAndTimeFrames) {
    TTradeData E;
    E.Date = EncodeDateTime(QDate(2018, 3, 1));
    E.SymbolLeft = QStringLiteral("ETH");
    E.SymbolRight = QStringLiteral("BTC");
    E.PriceFIAT = 500;
    TReportFormat Format;
    auto Row = [&](TExtended Proceeds, TExtended Gain, const QString& Note) {
        QString S;
        AppendTradeRow(S, E, Proceeds, Gain, Note, Format);
        return S;
    };
    EXPECT_TRUE(Row(250, 240, {}).endsWith(QStringLiteral(";250.00;240.00;")));
    E.PriceFIAT = 0;
    EXPECT_TRUE(Row(250, 240, QStringLiteral("no price for BTC on 2018-03-01"))
                    .endsWith(QStringLiteral(";0;0;no price for BTC on 2018-03-01")));

    EXPECT_EQ(ReportTimeFrameItems(QDate(2018, 6, 15)),
              (QStringList{QStringLiteral("2017"), QStringLiteral("2016"), QStringLiteral("2015"),
                           QStringLiteral("All"), QStringLiteral("Custom")}));
    TDateTime From = -1, To = -1;
    ReportTimeFrame(0, QDate(2018, 6, 15), 1, 2, From, To);
    EXPECT_EQ(From, EncodeDateTime(QDate(2017, 1, 1)));
    EXPECT_EQ(To, EncodeDateTime(QDate(2017, 12, 31)));
    ReportTimeFrame(3, QDate(2018, 6, 15), 1, 2, From, To);
    EXPECT_EQ(From, 0);
    EXPECT_EQ(To, 0);
    ReportTimeFrame(4, QDate(2018, 6, 15), 1, 2, From, To);
    EXPECT_EQ(From, 1);
    EXPECT_EQ(To, 2);
}
