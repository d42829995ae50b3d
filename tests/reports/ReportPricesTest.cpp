#include "exchanges/RequestToolkit.h"
#include "market/PriceService.h"
#include "reports/ReportWriter.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include "support/FakeLedgerListener.h"
#include "support/FakePriceService.h"
#include "support/SampleLedgers.h"
#include "support/TestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TReportRun {
    QByteArray Csv;
    int Historical = 0; // requests of this run
    int Series = 0;
    TReportSummary Summary;
    QStringList Statuses;
};

class ReportPrices : public ::testing::Test {
  protected:
    void SetUp() override {
        ServiceURLs().PriceService = Fake.BaseURL();
        SetFIATCurrency(QStringLiteral("EUR"));
    }
    void TearDown() override { ServiceURLs() = fSaved; }

    QString StoreFile() const { return Dir.filePath(PriceStoreFileName); }

    // A report over a fresh ledger by a fresh price service, as a new run of the program would make it.
    TReportRun Report(int Entries, const TReportParams& Params, bool WithStore, bool Pumped = false) {
        TFakeListener Host;
        TLedger Ledger(Host);
        FillCoinLedger(Ledger, Entries);
        TBackgroundWork Work;
        TLogger Logger(Work, {});
        TPriceService Prices(Logger, Work);
        Prices.Sleep = [](int) {};
        if (WithStore)
            Prices.UseStore(StoreFile());
        TReportRun Run;
        const int Historical = Fake.HistoricalRequests(), Series = Fake.SeriesRequests();
        const QString Out = Dir.filePath(QStringLiteral("report.csv"));
        std::function<void()> Pump;
        if (Pumped)
            Pump = [] { QCoreApplication::processEvents(); };
        Run.Summary = GenerateReport(Ledger, Prices, Out, Params, Pump, {},
                                     [&](const QString& Text) { Run.Statuses << Text; });
        Run.Csv = ReadAll(Out);
        Run.Historical = Fake.HistoricalRequests() - Historical;
        Run.Series = Fake.SeriesRequests() - Series;
        return Run;
    }

    TFakePriceService Fake;
    QTemporaryDir Dir;

  private:
    TServiceURLs fSaved = ServiceURLs();
};

const TReportParams GainsFIFO{0, 0, 12, 0, 0};
const TReportParams TradesLIFO{1, 1, 12, 0, 0};

} // namespace

TEST_F(ReportPrices, StoredDailyClosesGiveTheSameReportWithAFewRequestsAndNoneAfterARestart) {
    const TReportRun PerEntry = Report(10000, GainsFIFO, false);
    EXPECT_GT(PerEntry.Historical, 5000);
    EXPECT_EQ(PerEntry.Summary.FailedLookups, 0);

    const TReportRun First = Report(10000, GainsFIFO, true);
    EXPECT_EQ(First.Csv, PerEntry.Csv);
    // The alts are sold for BTC and their sales bring in BTC at its price: three years of BTC's daily
    // closes are all the report needs, one series.
    EXPECT_EQ(First.Series, 1);
    EXPECT_EQ(First.Historical, 0);
    EXPECT_EQ(First.Summary.PrefetchRequests, 1);
    EXPECT_GT(First.Summary.PrefetchedDays, 1000);

    const TReportRun Restarted = Report(10000, GainsFIFO, true);
    EXPECT_EQ(Restarted.Csv, PerEntry.Csv);
    EXPECT_EQ(Restarted.Historical + Restarted.Series, 0);
    EXPECT_EQ(Restarted.Summary.PrefetchedDays, 0);

    // The other kind and order find their prices stored too.
    const TReportRun Trades = Report(10000, TradesLIFO, true);
    EXPECT_EQ(Trades.Historical + Trades.Series, 0);
    EXPECT_EQ(Trades.Csv, Report(10000, TradesLIFO, false).Csv);
}

TEST_F(ReportPrices, DaysTheSeriesDoesNotGiveAreAskedForOneByOne) {
    struct TCase {
        const char* Name;
        std::optional<TFakeReply> SeriesReply;
        std::int64_t FirstDay;
    };
    const TCase Cases[] = {
        {"series fails", TFakeReply{500, "oops"}, 0},
        {"series is not JSON", TFakeReply{200, "<html>", "text/html"}, 0},
        {"series of the wrong shape", TFakeReply{200, R"({"Data":{"close":5}})"}, 0},
        {"coins not trading yet", std::nullopt, 17897 + 40}, // closes of 0 in the first 40 days
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QFile::remove(StoreFile());
        Fake.SeriesReply.reset();
        Fake.FirstDay = Case.FirstDay;
        const TReportRun PerEntry = Report(400, GainsFIFO, false);
        Fake.SeriesReply = Case.SeriesReply;
        const TReportRun Stored = Report(400, GainsFIFO, true);
        EXPECT_EQ(Stored.Csv, PerEntry.Csv);
        EXPECT_EQ(Stored.Summary.FailedLookups, PerEntry.Summary.FailedLookups);
        EXPECT_GT(Stored.Historical, 0);
        EXPECT_LT(Stored.Historical, PerEntry.Historical + 1);
    }
    Fake.SeriesReply.reset();
    Fake.FirstDay = 0;
}

TEST_F(ReportPrices, ADamagedStoreIsSetAsideWhileTheWindowShowsProgress) {
    ASSERT_TRUE(WriteAll(StoreFile(), QByteArray(4096, '\x17')));
    const TReportRun PerEntry = Report(600, GainsFIFO, false);
    Fake.SeriesDelayMs = 100; // long enough for the window to show the progress
    const TReportRun Pumped = Report(600, GainsFIFO, true, true);
    Fake.SeriesDelayMs = 0;
    EXPECT_EQ(Pumped.Csv, PerEntry.Csv);
    EXPECT_EQ(Pumped.Historical, 0);
    EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("prices.db.damaged-*")}).size(), 1);
    ASSERT_GE(Pumped.Statuses.size(), 2);
    const QRegularExpression Progress(
        QStringLiteral("^Fetching prices: \\d+ of %1 days$").arg(Pumped.Summary.PrefetchedDays));
    EXPECT_TRUE(Progress.match(Pumped.Statuses.first()).hasMatch()) << Pumped.Statuses.first().toStdString();
    EXPECT_EQ(Pumped.Statuses.last(), QString());
}

TEST_F(ReportPrices, DailySeriesInTheFiatCurrencyAreKeptForReports) {
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TPriceService Prices(Logger, Work);
    Prices.UseStore(StoreFile());
    TRESTConnection C;
    TResAr Data;
    ASSERT_EQ(Prices.GetHistoSeries(C, QStringLiteral("BTC"), Data, 1, 30, hkDay, QStringLiteral("EUR")), 31);
    ASSERT_EQ(Prices.GetHistoSeries(C, QStringLiteral("ETH"), Data, 1, 30, hkDay, QStringLiteral("BTC")), 31);
    ASSERT_EQ(Prices.GetHistoSeries(C, QStringLiteral("LTC"), Data, 1, 30, hkHour, QStringLiteral("EUR")), 0);
    THistoPriceStore& Store = *Prices.Store();
    const std::int64_t Today = Store.Today();
    EXPECT_TRUE(Store.HasDailyClose(QStringLiteral("EUR"), QStringLiteral("BTC"), Today - 30));
    EXPECT_TRUE(Store.HasDailyClose(QStringLiteral("EUR"), QStringLiteral("BTC"), Today - 1));
    EXPECT_FALSE(Store.HasDailyClose(QStringLiteral("EUR"), QStringLiteral("BTC"), Today));
    EXPECT_FALSE(Store.HasDailyClose(QStringLiteral("EUR"), QStringLiteral("ETH"), Today - 1));
    EXPECT_FALSE(Store.HasDailyClose(QStringLiteral("BTC"), QStringLiteral("ETH"), Today - 1));
}
