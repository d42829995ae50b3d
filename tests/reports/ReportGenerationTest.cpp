#include "exchanges/RequestToolkit.h"
#include "market/PriceService.h"
#include "reports/ReportWriter.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include "support/FakeLedgerListener.h"
#include "support/FakeHttpServer.h"
#include "support/SampleLedgers.h"
#include "support/TestData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ReportGeneration, SecondReportUsesCachedPricesAndFolderIsCreated) {
    TFakeHttpServer Fake;
    const TServiceURLs Saved = ServiceURLs();
    ServiceURLs().PriceService = Fake.BaseURL();
    SetFIATCurrency(QStringLiteral("EUR"));
    Fake.OnRequest([](const TRecordedRequest& R) {
        if (R.Target.find("fsym=BTC") != std::string::npos)
            return TFakeReply{200, R"({"BTC":{"EUR":5000}})"};
        return TFakeReply{200, R"({"ETH":{"EUR":400}})"};
    });
    TFakeListener Host;
    TLedger Ledger(Host);
    auto Add = [&](bool Deposit, TDateTime Date, const char* Left, const char* Right, TExtended Qty,
                   TExtended Price) {
        auto T = MakeEntry(Deposit ? 'D' : 'S', Date, Left, Right, Qty, Price);
        T->Timestamp = 1; // a stored timestamp that is not the entry's moment must not be asked for
        Ledger.AddTrade(std::move(T), false);
    };
    Add(true, EncodeDateTime(QDate(2018, 1, 2), QTime(10, 0)), "BTC", "EUR", 1, 0);
    Add(false, EncodeDateTime(QDate(2018, 2, 3), QTime(11, 0)), "BTC", "ETH", 0.5L, 12);
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TPriceService Prices(Logger, Work);
    Prices.Sleep = [](int) {};
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("new/folder/gains.csv"));
    ASSERT_TRUE(GenerateReport(Ledger, Prices, File, {0, 0, 12, 0, 0}, {}).Written);
    const QByteArray First = ReadAll(File);
    const size_t Requests = Fake.RequestCount();
    EXPECT_GE(Requests, 2u);
    // The moment asked for is the entry's, in UTC: 10:00 in Berlin on 2 January is 09:00 UTC.
    EXPECT_NE(Fake.Requests()[0].Target.find("&ts=1514883600"), std::string::npos)
        << Fake.Requests()[0].Target;
    ASSERT_TRUE(GenerateReport(Ledger, Prices, File, {0, 0, 12, 0, 0}, {}).Written);
    EXPECT_EQ(Fake.RequestCount(), Requests);
    EXPECT_EQ(ReadAll(File), First);
    EXPECT_TRUE(First.contains("0.50000000 BTC;"));
    EXPECT_FALSE(Ledger.IsBusy());

    EXPECT_FALSE(
        GenerateReport(Ledger, Prices, Dir.filePath(QStringLiteral("dir/")), {0, 0, 12, 0, 0}, {}).Written);
    QFile Blocker(Dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    EXPECT_FALSE(
        GenerateReport(Ledger, Prices, Dir.filePath(QStringLiteral("file/x.csv")), {0, 0, 12, 0, 0}, {})
            .Written);
    ServiceURLs() = Saved;
}
