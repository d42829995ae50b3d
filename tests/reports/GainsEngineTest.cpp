#include "reports/GainsEngine.h"
#include "reports/ReportWriter.h"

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
    bool operator==(const TRow& O) const {
        return Sym == O.Sym && Same(Qty, O.Qty) && Same(Cost, O.Cost) && Same(Proceeds, O.Proceeds) &&
               Same(Gain, O.Gain) && Same(Taxable, O.Taxable) && Acquired == O.Acquired && Sold == O.Sold;
    }
};

class TCollect : public TReportSink {
  public:
    std::vector<TRow> Rows;
    struct TTrade {
        QString OrderId;
        TExtended Cost;
        bool operator==(const TTrade& O) const { return OrderId == O.OrderId && Same(Cost, O.Cost); }
    };
    std::vector<TTrade> Trades;
    void GainRow(const QString& Sym, const TCalcInfo& S, TDateTime SaleDate, TExtended Cost,
                 TExtended Proceeds, TExtended Gain, TExtended Taxable) override {
        Rows.push_back({Sym, S.Qty, Cost, Proceeds, Gain, Taxable, S.Date, SaleDate});
    }
    void TradeRow(const TTradeData& E, TExtended Cost, TExtended) override {
        Trades.push_back({E.OrderId, Cost});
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
        EXPECT_EQ(T.Trades[0].Cost, C.Order == 0 ? 2000 : 2500);
    }
}

TEST_F(GainsEngineTest, LotsShortOwnFeesFiatBuysAndWithdrawals) {
    Add(MakeEntry('D', 43000, "BTC", "EUR", 1, 0, 1000));
    Add(MakeEntry('S', 43001, "BTC", "EUR", 3, 3000)); // more than held
    {
        const TCollect R = Run(0, 1);
        EXPECT_EQ(R.Trades[0].Cost, -1);
        EXPECT_TRUE(Run(0).Rows.empty());
        EXPECT_EQ(Ledger.TradesList[0]->Ammount, 0); // the lot stays used up
    }
    TLedger Fees(Host);
    Fees.AddTrade(MakeEntry('D', 43000, "BTC", "EUR", 1, 0, 1000), false);
    Fees.AddTrade(MakeEntry('D', 43001, "ETH", "EUR", 10, 0, 50), false);
    // Buys 5 ETH for 0.1 BTC, fee 0.01 ETH paid in the asset bought.
    Fees.AddTrade(MakeEntry('B', 43002, "ETH", "BTC", 5, 0.02L, 60, "ETH", 0.01L), false);
    for (const auto& [Order, FeeCost] : {std::pair{0, 0.01L * 50}, std::pair{1, 0.01L * 60}}) {
        TCollect Sink;
        TGainsEngine Engine(Fees, Prices, Sink, {0, Order, 12, 0, 0});
        Engine.Run();
        EXPECT_EQ(Fees.TradesList[2]->TransferFeeFIAT, FeeCost) << Order;
    }

    TLedger FiatBuy(Host);
    FiatBuy.AddTrade(MakeEntry('B', 43000, "BTC", "EUR", 1, 5000), false);
    FiatBuy.AddTrade(MakeEntry('W', 43001, "BTC", "EUR", 0.5L, 0, 0, "BTC", 0.001L), false);
    TCollect Sink;
    TGainsEngine Engine(FiatBuy, Prices, Sink, {0, 0, 12, 0, 0});
    Engine.Run();
    EXPECT_TRUE(Sink.Rows.empty()); // the EUR paid is money, and a withdrawal is no sale
    TCollect Trades;
    TGainsEngine PerTrade(FiatBuy, Prices, Trades, {1, 0, 12, 0, 0});
    PerTrade.Run();
    ASSERT_EQ(Trades.Trades.size(), 1u);
    EXPECT_EQ(Trades.Trades[0].Cost, -1);
    EXPECT_NEAR(static_cast<double>(FiatBuy.TradesList[0]->Ammount), 0.499, 1e-12);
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

    TLedger Held(Host);
    const TDateTime Bought = EncodeDateTime(QDate(2017, 1, 1), QTime(12, 0));
    Held.AddTrade(MakeEntry('D', Bought, "BTC", "EUR", 2, 0, 1000), false);
    Held.AddTrade(MakeEntry('S', Bought + 365, "BTC", "EUR", 1, 3000), false);
    Held.AddTrade(MakeEntry('S', Bought + 365.25, "BTC", "EUR", 1, 3000), false);
    TCollect Sink;
    TGainsEngine Engine(Held, Prices, Sink, {0, 0, 12, 0, 0});
    Engine.Run();
    ASSERT_EQ(Sink.Rows.size(), 2u);
    EXPECT_EQ(Sink.Rows[0].Taxable, 2000);
    EXPECT_EQ(Sink.Rows[1].Taxable, 0);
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

TEST(GainsEngineDifferential, LotListsGiveExactlyTheSlicesOfTheLedgerWalk) {
    SetFIATCurrency(QStringLiteral("EUR"));
    std::mt19937 Random(20181231);
    const char* Assets[] = {"EUR", "BTC", "ETH", "LTC"};
    TFixedPrices Prices;
    Prices.Prices[QStringLiteral("BTC")] = 5000;
    Prices.Prices[QStringLiteral("ETH")] = 300;
    Prices.Prices[QStringLiteral("LTC")] = 0; // no price known
    TFakeListener Host;
    int Compared = 0;
    // Grid rows and CSV files may hold zero, negative or unreadable (NaN) numbers anywhere.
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
        std::array<TLedger, 2> Ledgers{TLedger(Host), TLedger(Host)};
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
            // Two exchanges, so that withdrawals and deposits pair as transfers.
            const bool OnB = Random() % 2 == 0;
            for (TLedger& L : Ledgers) {
                auto E = MakeEntry(Kind, Date, Left, Right, Qty, Price, 0, FeeSym, FeeQty);
                E->Exchange = OnB ? QStringLiteral("B") : QStringLiteral("A");
                L.AddTrade(std::move(E), false);
            }
        }
        TReportParams Params{static_cast<int>(Random() % 2), static_cast<int>(Random() % 3), 12,
                             Random() % 3 == 0 ? 43003.0 : 0.0, Random() % 3 == 0 ? 43006.0 : 0.0};
        Params.Transfers = Random() % 2 == 0;
        std::array<TCollect, 2> Sinks;
        for (int K = 0; K < 2; ++K) {
            TGainsEngine Engine(Ledgers[K], Prices, Sinks[K], Params);
            Engine.UseLedgerScan = K == 1;
            Engine.Run();
        }
        ASSERT_EQ(Sinks[0].Rows, Sinks[1].Rows) << "round " << Round;
        ASSERT_EQ(Sinks[0].Trades, Sinks[1].Trades) << "round " << Round;
        for (int I = 0; I < Count; ++I) {
            ASSERT_TRUE(Same(Ledgers[0].TradesList[I]->Ammount, Ledgers[1].TradesList[I]->Ammount)) << Round;
            ASSERT_TRUE(
                Same(Ledgers[0].TradesList[I]->TransferFeeFIAT, Ledgers[1].TradesList[I]->TransferFeeFIAT))
                << Round;
        }
        Compared += static_cast<int>(Sinks[0].Rows.size() + Sinks[0].Trades.size());
    }
    EXPECT_GT(Compared, 5000);
}

TEST(ReportCsv, BothLayoutsByteForByte) {
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    TLedger Ledger(Host);
    Ledger.AddTrade(MakeEntry('D', EncodeDateTime(QDate(2018, 1, 2), QTime(9, 0)), "BTC", "EUR", 1, 0, 1000),
                    false);
    auto Sale = MakeEntry('S', EncodeDateTime(QDate(2018, 1, 5), QTime(14, 3, 22)), "BTC", "ETH", 0.5L, 10, 0,
                          "BTC", 0);
    Sale->CommissionQty = 0.001L;
    Ledger.AddTrade(std::move(Sale), false);
    TFixedPrices Prices;
    Prices.Prices[QStringLiteral("BTC")] = 4469.12L;
    Prices.Prices[QStringLiteral("ETH")] = 100;
    struct Case {
        QLocale Locale;
        const char* Gains;
        const char* Trades;
    };
    const Case Cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         "Asset;Date Acquired;Date Sold;Cost;Sale Proceeds;Gains;Taxable gains\r\n"
         "0.50000000 BTC;02.01.2018 9:00:00 AM;05.01.2018 2:03:22 PM;500.00;500.00;0.00;0.00;\r\n",
         "Date;Action;Asset;Qantity;Price;Fee;Proceeds;Gains\r\n"
         "05.01.2018 2:03:22 PM;Sell;BTC / ETH;0.50000000;10.00000000;0.00100000 BTC;500.00;-1.00;\r\n"},
        {QLocale(QLocale::German, QLocale::Germany),
         "Asset;Date Acquired;Date Sold;Cost;Sale Proceeds;Gains;Taxable gains\r\n"
         "0,50000000 BTC;02.01.2018 09:00:00;05.01.2018 14:03:22;500,00;500,00;0,00;0,00;\r\n",
         "Date;Action;Asset;Qantity;Price;Fee;Proceeds;Gains\r\n"
         "05.01.2018 14:03:22;Sell;BTC / ETH;0,50000000;10,00000000;0,00100000 BTC;500,00;-1,00;\r\n"},
    };
    for (const Case& C : Cases) {
        TLocaleScope Scope(C.Locale);
        for (int Mode = 0; Mode < 2; ++Mode) {
            TCsvReportWriter Writer(Mode);
            TGainsEngine Engine(Ledger, Prices, Writer, {Mode, 0, 12, 0, 0});
            Engine.Run();
            EXPECT_EQ(Writer.Text().toStdString(), std::string(Mode == 0 ? C.Gains : C.Trades))
                << C.Locale.name().toStdString();
        }
    }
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

TEST(ReportCsv, LotsShortTradeRowHasNoGainAndTimeFrames) {
    TTradeData E;
    E.Date = EncodeDateTime(QDate(2018, 3, 1));
    E.SymbolLeft = QStringLiteral("ETH");
    E.SymbolRight = QStringLiteral("BTC");
    E.PriceFIAT = 500;
    TReportFormat Format;
    auto Row = [&](TExtended Cost, TExtended Proceeds) {
        QString S;
        AppendTradeRow(S, E, Cost, Proceeds, Format);
        return S;
    };
    EXPECT_TRUE(Row(-1, 250).endsWith(QStringLiteral(";250.00;;")));
    E.PriceFIAT = 0;
    EXPECT_TRUE(Row(10, 250).endsWith(QStringLiteral(";0;0;")));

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
