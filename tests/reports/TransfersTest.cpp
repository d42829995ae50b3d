#include "reports/Transfers.h"
#include "reports/GainsEngine.h"
#include "reports/ReportWriter.h"

#include "support/FakeLedgerListener.h"
#include "support/FixedPrices.h"
#include "support/SampleLedgers.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TSliceRow {
    TExtended Qty, Cost, Proceeds, Taxable;
    TDateTime Acquired;
};

class TSliceSink : public TReportSink {
  public:
    std::vector<TSliceRow> Rows;
    std::vector<std::pair<TExtended, TExtended>> Trades; // proceeds, gain
    void GainRow(const TGainRow& R) override {
        Rows.push_back({R.Qty, R.Cost, R.Proceeds, R.Taxable, R.Acquired});
    }
    void TradeRow(const TTradeData&, TExtended Proceeds, TExtended Gain, const QString&) override {
        Trades.emplace_back(Proceeds, Gain);
    }
};

TDateTime Day(int Y, int M, int D) {
    return EncodeDateTime(QDate(Y, M, D), QTime(12, 0));
}

std::unique_ptr<TTradeData> On(const char* Exchange, std::unique_ptr<TTradeData> E) {
    E->Exchange = QString::fromUtf8(Exchange);
    TTradeData Fresh;
    Fresh.Init(); // a ledger ID of its own
    E->ID = Fresh.ID;
    return E;
}

class TransfersTest : public ::testing::Test {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};
    TFixedPrices Prices;
    void SetUp() override { SetFIATCurrency(QStringLiteral("EUR")); }
    void Add(const char* Exchange, std::unique_ptr<TTradeData> E) {
        Ledger.AddTrade(On(Exchange, std::move(E)), false);
    }
    TSliceSink Run(TReportParams Params, bool Scan = false) {
        TSliceSink Sink;
        TGainsEngine Engine(Ledger, Prices, Sink, Params);
        Engine.UseLedgerScan = Scan;
        Engine.Run();
        return Sink;
    }
    TReportParams Gains(int Order = moFIFO, bool Transfers = true) {
        TReportParams P;
        P.Order = Order;
        P.Transfers = Transfers;
        return P;
    }
};

} // namespace

TEST_F(TransfersTest, MoveBetweenOwnExchangesKeepsCostAndHoldingPeriod) {
    Prices.Prices[QStringLiteral("BTC")] = 10900; // what any look-up of BTC gives
    Add("Binance", MakeEntry('B', Day(2018, 1, 10), "BTC", "EUR", 1, 12000));
    Add("Binance", MakeEntry('W', Day(2019, 3, 1), "BTC", "EUR", 1, 0));
    Add("Kraken", MakeEntry('D', Day(2019, 3, 1), "BTC", "EUR", 1, 0));
    Add("Kraken", MakeEntry('S', Day(2019, 6, 1), "BTC", "EUR", 1, 9000));
    // Held since January 2018: past the tax-free year, at its own cost.
    for (int Order : {moFIFO, moLIFO, moHIFO}) {
        const TSliceSink R = Run(Gains(Order));
        ASSERT_EQ(R.Rows.size(), 1u) << Order;
        EXPECT_EQ(R.Rows[0].Acquired, Day(2018, 1, 10));
        EXPECT_EQ(R.Rows[0].Cost, 12000);
        EXPECT_EQ(R.Rows[0].Proceeds, 9000);
        EXPECT_EQ(R.Rows[0].Taxable, 0);
    }
    // Without transfers the deposit is a new acquisition at that day's price, as before.
    for (TTradeData* E : {Ledger.TradesList[1], Ledger.TradesList[2]})
        E->PriceFIAT = 0;
    const TSliceSink Old = Run(Gains(moFIFO, false));
    ASSERT_EQ(Old.Rows.size(), 1u);
    EXPECT_EQ(Old.Rows[0].Acquired, Day(2019, 3, 1));
    EXPECT_EQ(Old.Rows[0].Cost, 10900);
    EXPECT_EQ(Old.Rows[0].Taxable, 9000 - 10900);
}

TEST_F(TransfersTest, NetworkFeeIsTheOnlyPartThatLeavesTheLots) {
    Add("A", MakeEntry('D', Day(2018, 1, 1), "BTC", "EUR", 1, 1000));
    Add("A", MakeEntry('D', Day(2018, 2, 1), "BTC", "EUR", 1, 2000));
    Add("A", MakeEntry('W', Day(2018, 3, 1), "BTC", "EUR", 1, 0));
    Add("B", MakeEntry('D', Day(2018, 3, 2), "BTC", "EUR", 0.995L, 0)); // 0.5 % network fee
    Add("B", MakeEntry('S', Day(2018, 4, 1), "BTC", "EUR", 1.5L, 5000));
    const TSliceSink R = Run(Gains(moFIFO));
    // The fee took 0.005 of the oldest lot; everything else kept its place in FIFO order.
    ASSERT_EQ(R.Rows.size(), 2u);
    EXPECT_NEAR(static_cast<double>(R.Rows[0].Qty), 0.995, 1e-15);
    EXPECT_NEAR(static_cast<double>(R.Rows[0].Cost), 995, 1e-12);
    EXPECT_EQ(R.Rows[0].Acquired, Day(2018, 1, 1));
    EXPECT_NEAR(static_cast<double>(R.Rows[1].Qty), 0.505, 1e-15);
    EXPECT_EQ(R.Rows[1].Acquired, Day(2018, 2, 1));
    EXPECT_EQ(Prices.Calls, 0); // the deposit of a transfer is not priced
}

TEST_F(TransfersTest, OnlyFittingDepositsPairAndEachEntryPairsOnce) {
    struct Case {
        const char* What;
        const char* DepositExchange;
        const char* DepositSymbol;
        double DaysLater;
        TExtended Deposited; // of 1 withdrawn
        bool Pairs;
    };
    const Case Cases[] = {
        {"fits", "B", "BTC", 0, 1, true},
        {"at the 98 % edge", "B", "BTC", 7, 0.98L, true},
        {"larger than the withdrawal", "B", "BTC", 1, 1.01L, false},
        {"too small", "B", "BTC", 1, 0.97L, false},
        {"nine days later", "B", "BTC", 9, 1, false},
        {"same exchange", "A", "BTC", 1, 1, false},
        {"other coin", "B", "ETH", 1, 1, false},
        {"symbols compared exactly", "B", "btc", 1, 1, false},
        {"before the withdrawal", "B", "BTC", -1, 1, false},
    };
    for (const Case& C : Cases) {
        TLedger L(Host);
        L.AddTrade(On("A", MakeEntry('W', Day(2018, 3, 1), "BTC", "EUR", 1, 0)), false);
        L.AddTrade(On(C.DepositExchange,
                      MakeEntry('D', Day(2018, 3, 1) + C.DaysLater, C.DepositSymbol, "EUR", C.Deposited, 0)),
                   false);
        const TTransfers T = FindTransfers(L.TradesList, {});
        EXPECT_EQ(T.Pairs.size(), C.Pairs ? 1u : 0u) << C.What;
        EXPECT_EQ(T.UnpairedWithdrawals.size(), C.Pairs ? 0u : 1u) << C.What;
    }
    // Two withdrawals race for one deposit: the earlier takes it, the later stays a withdrawal.
    Add("A", MakeEntry('W', Day(2018, 3, 1), "BTC", "EUR", 1, 0));
    Add("A", MakeEntry('W', Day(2018, 3, 2), "BTC", "EUR", 1, 0));
    Add("B", MakeEntry('D', Day(2018, 3, 3), "BTC", "EUR", 1, 0));
    Add("B", MakeEntry('D', Day(2018, 3, 4), "BTC", "EUR", 0.5L, 0));
    const TTransfers T = FindTransfers(Ledger.TradesList, {});
    ASSERT_EQ(T.Pairs.size(), 1u);
    EXPECT_EQ(T.Pairs[0].Withdrawal, 0);
    EXPECT_EQ(T.Pairs[0].Deposit, 2);
    EXPECT_FALSE(T.Pairs[0].Manual);
    EXPECT_EQ(T.UnpairedWithdrawals, std::vector<int>{1});
}

TEST_F(TransfersTest, ChoicesByHandOverrideTheRuleAndSurviveARestart) {
    Add("A", MakeEntry('W', Day(2018, 3, 1), "BTC", "EUR", 1, 0));
    Add("B", MakeEntry('D', Day(2018, 3, 2), "BTC", "EUR", 1, 0));     // the rule's pick
    Add("B", MakeEntry('D', Day(2018, 3, 20), "BTC", "EUR", 0.9L, 0)); // too late for the rule
    Add("C", MakeEntry('W', Day(2018, 4, 1), "ETH", "EUR", 2, 0));
    Add("D", MakeEntry('D', Day(2018, 4, 2), "ETH", "EUR", 2, 0));
    const auto Id = [this](int Index) { return Ledger.TradesList[Index]->ID; };
    TTransferChoices Choices;
    Choices.Pair(Id(0), Id(2));
    Choices.MarkNotTransfer(Id(4));
    EXPECT_EQ(TransferCandidates(Ledger.TradesList, 0), (std::vector<int>{1, 2})); // nearest first

    QTemporaryDir Dir;
    const QString Name = Dir.filePath(TransferFileName);
    TTransferFile File(Name);
    ASSERT_EQ(File.Save(QStringLiteral("ledger-1"), Choices, Ledger.TradesList), QString());
    TTransferFile Again(Name);
    TTransferChoices Read;
    QString Error;
    ASSERT_TRUE(Again.Load(QStringLiteral("ledger-1"), Read, Error)) << Error.toStdString();
    EXPECT_EQ(Read, Choices);
    const TTransfers T = FindTransfers(Ledger.TradesList, Read);
    ASSERT_EQ(T.Pairs.size(), 1u);
    EXPECT_EQ(T.PartnerOf(0), 2);
    EXPECT_TRUE(T.IsManual(2));
    EXPECT_EQ(T.PartnerOf(1), -1);
    EXPECT_EQ(T.PartnerOf(3), -1); // its deposit is "not a transfer"
    EXPECT_EQ(T.UnpairedWithdrawals, std::vector<int>{3});

    // A deleted entry drops its pairing: the withdrawal is free for the rule again.
    Ledger.TradesList.Take(2);
    EXPECT_EQ(FindTransfers(Ledger.TradesList, Read).PartnerOf(0), 1);
    ASSERT_EQ(Again.Save(QStringLiteral("ledger-1"), Read, Ledger.TradesList), QString());
    ASSERT_TRUE(Again.Load(QStringLiteral("ledger-1"), Read, Error));
    EXPECT_TRUE(Read.Pairs.empty());
    EXPECT_EQ(Read.NotTransfers.size(), 1u);

    // A damaged file, or one of another ledger, is not applied and is set aside, not overwritten.
    for (const QByteArray& Bytes : {QByteArray("{\"Pairs\": [ broken"),
                                    QByteArray(R"({"Ledger":"ledger-2","Pairs":[],"NotTransfers":[]})")}) {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        F.close();
        TTransferFile Damaged(Name);
        Damaged.Load(QStringLiteral("ledger-1"), Read, Error);
        EXPECT_EQ(Read, TTransferChoices{});
        ASSERT_EQ(Damaged.Save(QStringLiteral("ledger-1"), Choices, Ledger.TradesList), QString());
        const QStringList Aside =
            QDir(Dir.path()).entryList({TransferFileName + QStringLiteral(".damaged-*")});
        ASSERT_FALSE(Aside.isEmpty());
        EXPECT_EQ(ReadAll(Dir.filePath(Aside.last())), Bytes);
        for (const QString& A : Aside)
            QFile::remove(Dir.filePath(A));
    }
}

TEST_F(TransfersTest, SaleForFiatBringsInWhatItReceivedInBothLayoutsOffline) {
    // No price can be had at all.
    Add("A", MakeEntry('B', Day(2018, 1, 10), "BTC", "EUR", 1, 8000));
    Add("A", MakeEntry('S', Day(2018, 5, 10), "BTC", "EUR", 1, 7000));
    const TSliceSink R = Run(Gains());
    ASSERT_EQ(R.Rows.size(), 1u);
    EXPECT_EQ(R.Rows[0].Cost, 8000);
    EXPECT_EQ(R.Rows[0].Proceeds, 7000);
    EXPECT_EQ(R.Rows[0].Taxable, -1000);
    TReportParams PerTrade = Gains();
    PerTrade.Mode = 1;
    const TSliceSink T = Run(PerTrade);
    ASSERT_EQ(T.Trades.size(), 2u);
    EXPECT_EQ(T.Trades[1].second, -1000);
    EXPECT_EQ(Prices.Calls, 0);

    // A sale for another coin brings in that coin at its price, slices by their share.
    Prices.Prices[QStringLiteral("ETH")] = 400;
    Add("A", MakeEntry('B', Day(2018, 6, 1), "BTC", "EUR", 2, 5000));
    Add("A", MakeEntry('S', Day(2018, 6, 2), "BTC", "ETH", 1.5L, 20)); // 30 ETH for 1.5 BTC
    const TSliceSink Coins = Run(Gains());
    ASSERT_EQ(Coins.Rows.size(), 2u);
    EXPECT_EQ(Coins.Rows[1].Proceeds, 1.5L * 20 * 400);
}

TEST_F(TransfersTest, HifoTakesTheDearestLotFirstAmongThoseBeforeTheSale) {
    Add("A", MakeEntry('D', Day(2018, 1, 1), "BTC", "EUR", 1, 1000));
    Add("A", MakeEntry('D', Day(2018, 1, 2), "BTC", "EUR", 1, 3000));
    Add("A", MakeEntry('D', Day(2018, 1, 3), "BTC", "EUR", 1, 2000));
    Add("A", MakeEntry('D', Day(2018, 1, 4), "BTC", "EUR", 1, 2000)); // as dear as the one before
    Add("A", MakeEntry('S', Day(2018, 1, 5), "BTC", "EUR", 1.5L, 4000, 0, "BTC", 0.1L));
    Add("A", MakeEntry('S', Day(2018, 1, 6), "BTC", "EUR", 1.5L, 4000));
    Add("A", MakeEntry('D', Day(2018, 1, 7), "BTC", "EUR", 1, 9000)); // after both sales
    // Worked by hand: the fee takes 0.1 of the 3000 lot (a disposal of its own); the first sale the
    // other 0.9 and 0.6 of the first 2000 lot (the earlier of the two); the second sale 0.4 of it, the
    // second 2000 lot whole and 0.1 of the 1000 lot.
    const std::vector<std::tuple<TExtended, TExtended, TDateTime>> Expected{
        {0.1L, 0.1L * 3000, Day(2018, 1, 2)}, {0.9L, 0.9L * 3000, Day(2018, 1, 2)},
        {0.6L, 0.6L * 2000, Day(2018, 1, 3)}, {0.4L, 0.4L * 2000, Day(2018, 1, 3)},
        {1, 2000, Day(2018, 1, 4)},           {0.1L, 0.1L * 1000, Day(2018, 1, 1)}};
    for (const bool Scan : {false, true}) {
        const TSliceSink R = Run(Gains(moHIFO), Scan);
        ASSERT_EQ(R.Rows.size(), Expected.size()) << Scan;
        for (size_t I = 0; I < Expected.size(); ++I) {
            EXPECT_NEAR(static_cast<double>(R.Rows[I].Qty), static_cast<double>(std::get<0>(Expected[I])),
                        1e-15)
                << I;
            EXPECT_NEAR(static_cast<double>(R.Rows[I].Cost), static_cast<double>(std::get<1>(Expected[I])),
                        1e-9)
                << I;
            EXPECT_EQ(R.Rows[I].Acquired, std::get<2>(Expected[I])) << I;
        }
    }
}
