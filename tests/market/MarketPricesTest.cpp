#include "market/HistoPriceStore.h"
#include "market/KlinesMarket.h"
#include "market/PriceService.h"
#include "reports/ReportWriter.h"

#include "exchanges/RequestToolkit.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"
#include "support/FakeLedgerListener.h"
#include "support/FakePriceService.h"
#include "support/FakePublicPrices.h"
#include "support/SampleLedgers.h"
#include "support/TestData.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class PublicPricesTest : public ::testing::Test {
  protected:
    TFakePublicPrices Fake;
    TBackgroundWork Work;
    TLogger Logger{Work, {}};
    TPriceService Prices{Logger, Work};
    TRESTConnection C;
    TServiceURLs Saved = ServiceURLs();

    void SetUp() override {
        ServiceURLs().MarketData = Fake.BaseURL();
        ServiceURLs().FXRates = Fake.BaseURL();
        SetFIATCurrency(QStringLiteral("EUR"));
        Prices.SetSource(TPriceSourceKind::Public);
    }
    std::vector<TExtended> Series(const char* Sym, const char* To, int Kind, int Aggregate, int Limit) {
        TResAr Data;
        Prices.GetHistoSeries(C, QString::fromLatin1(Sym), Data, Aggregate, Limit, Kind,
                              QString::fromLatin1(To));
        return Data;
    }
    void TearDown() override { ServiceURLs() = Saved; }

    // Units of To per 1 From, by the fake's reference rates of that day (EUR: 1).
    static double Ratio(const char* From, const char* To, std::int64_t Day) {
        const auto R = [Day](const std::string& Cur) {
            return Cur == "EUR" ? 1.0 : TFakePublicPrices::Rate(Cur, Day);
        };
        return R(To) / R(From);
    }
};

} // namespace

TEST_F(PublicPricesTest, EachStepOfTheRuleInEuroAndInFrancs) {
    const std::int64_t Wednesday = UtcDayOf(2021, 3, 3);
    const std::int64_t Saturday = UtcDayOf(2021, 3, 6), Friday = UtcDayOf(2021, 3, 5);
    const std::int64_t BeforeEuroPair = UtcDayOf(2019, 6, 5); // BTCEUR candles begin in 2020
    const auto Close = [](const char* Pair, std::int64_t Day) { return TFakePublicPrices::Close(Pair, Day); };
    struct Case {
        const char* Sym;
        const char* Fiat;
        std::int64_t Day;
        double Expected;
    };
    const Case Cases[] = {
        {"EUR", "EUR", Wednesday, 1},
        {"USD", "EUR", Wednesday, Ratio("USD", "EUR", Wednesday)},  // money: the rates' ratio
        {"USDT", "CHF", Wednesday, Ratio("USD", "CHF", Wednesday)}, // USDT counts as USD
        {"BTC", "EUR", Wednesday, Close("BTCEUR", Wednesday)},      // the pair with the FIAT currency
        {"BTC", "EUR", BeforeEuroPair,
         Close("BTCUSDT", BeforeEuroPair) * Ratio("USD", "EUR", BeforeEuroPair)},
        {"ETH", "EUR", Wednesday, Close("ETHUSDT", Wednesday) * Ratio("USD", "EUR", Wednesday)},
        {"XYZ", "EUR", Wednesday,
         Close("XYZBTC", Wednesday) * Close("BTCEUR", Wednesday)}, // only against BTC
        {"BTC", "CHF", Wednesday, Close("BTCUSDT", Wednesday) * Ratio("USD", "CHF", Wednesday)},
        {"XYZ", "CHF", Wednesday,
         Close("XYZBTC", Wednesday) * Close("BTCUSDT", Wednesday) * Ratio("USD", "CHF", Wednesday)},
        // A weekend day takes Friday's reference rate.
        {"ETH", "CHF", Saturday, Close("ETHUSDT", Saturday) * Ratio("USD", "CHF", Friday)},
        {"NOPE", "EUR", Wednesday, 0}, // listed nowhere
        {"BTC", "NOK", Wednesday, 0},  // no pair, and no published rate in this fake
    };
    for (const Case& K : Cases) {
        const double Got = static_cast<double>(
            Prices.DailyClose(C, QString::fromLatin1(K.Sym), QString::fromLatin1(K.Fiat), K.Day));
        EXPECT_NEAR(Got, K.Expected, std::abs(K.Expected) * 1e-9 + 1e-12) << K.Sym << " in " << K.Fiat;
    }
    // Whole histories were fetched once per pair and currency: a few requests, none per look-up.
    EXPECT_LE(Fake.CandleRequests(), 6 * 5);
    EXPECT_LE(Fake.RateRequests(), 3);
    const int Before = Fake.Server.RequestCount();
    Prices.DailyClose(C, QStringLiteral("ETH"), QStringLiteral("EUR"), Wednesday - 30);
    EXPECT_EQ(Fake.Server.RequestCount(), Before);
}

TEST_F(PublicPricesTest, CurrentPricesAndSeries) {
    const std::int64_t Today = QDateTime::currentMSecsSinceEpoch() / 86400000;
    TExtended Fiat = 0, Btc = 0;
    Prices.GetCurrentPrices(C, QStringLiteral("ETH"), Fiat, Btc);
    // The latest rate may be a few days old (weekends); the ticker is today's close.
    EXPECT_GT(Fiat, 0);
    EXPECT_NEAR(static_cast<double>(Btc), TFakePublicPrices::Close("ETHBTC", Today), 1e-9);
    Prices.GetCurrentPrices(C, QStringLiteral("XYZ"), Fiat, Btc);
    EXPECT_NEAR(static_cast<double>(Fiat),
                TFakePublicPrices::Close("XYZBTC", Today) * TFakePublicPrices::Close("BTCEUR", Today), 1e-6);

    // 24 hours of ETH in BTC, where ETHBTC is listed, and every 7th day of LTC in EUR.
    const std::vector<TExtended> Hours = Series("ETH", "BTC", 1, 1, 24);
    ASSERT_EQ(Hours.size(), 25u);
    EXPECT_NEAR(static_cast<double>(Hours.back()), TFakePublicPrices::Close("ETHBTC", Today), 1e-9);
    const std::vector<TExtended> Weeks = Series("LTC", "EUR", 2, 7, 10);
    ASSERT_EQ(Weeks.size(), 11u);
    EXPECT_NEAR(static_cast<double>(Weeks.back()), TFakePublicPrices::Close("LTCEUR", Today), 1e-9);
    EXPECT_NEAR(static_cast<double>(Weeks[9]), TFakePublicPrices::Close("LTCEUR", Today - 7), 1e-9);
    // A coin listed nowhere has no series.
    EXPECT_TRUE(Series("NOPE", "EUR", 2, 1, 10).empty());
}

TEST(PriceSourceChoice, PublicWithoutAKeyAndTheServiceRefusalInWords) {
    // The price service answers 401 without a subscription key: one message per run, in words.
    TFakeHttpServer Service;
    Service.Reply({401, R"({"Response":"Error","Message":"API key required"})"});
    const TServiceURLs Saved = ServiceURLs();
    ServiceURLs().PriceService = Service.BaseURL();
    TBackgroundWork Work;
    QStringList Shown;
    TLogger Logger(Work,
                   [&](const QString& Name, const QString& Title, const QString& Body) { Shown << Body; });
    TPriceService Prices(Logger, Work);
    TRESTConnection C;
    TExtended Fiat = 0, Btc = 0;
    for (int I = 0; I < 3; ++I) {
        Prices.PreparePriceRequest(C, QStringLiteral("data/price"));
        Prices.GetCurrentPrices(C, QStringLiteral("BTC"), Fiat, Btc);
    }
    EXPECT_EQ(Shown,
              QStringList{QStringLiteral("The price service refused the request: it needs a subscription "
                                         "key. Choose the public source or enter a key.")});
    ServiceURLs() = Saved;
}

// Today's price is the market's current one, and a window left open past midnight (UTC) fetches the day
// that has closed meanwhile instead of pricing it at 0.
TEST_F(PublicPricesTest, TodayIsTheCurrentPriceAndANewDayIsFetchedInALongRun) {
    const std::int64_t RealToday = QDateTime::currentMSecsSinceEpoch() / 86400000;
    TBackgroundWork Work;
    TPriceService Service(Logger, Work);
    Service.SetSource(TPriceSourceKind::Public);
    SetFIATCurrency(QStringLiteral("EUR"));
    std::int64_t Clock = (RealToday - 2) * 86400000 + 12 * 3600000; // noon, two days ago
    Service.NowMs = [&Clock] { return Clock; };
    const auto PriceOn = [&](std::int64_t Day) {
        const std::int64_t Ms = Day * 86400000 + 10 * 3600000;
        return static_cast<double>(Service.GetHistoPrice(
            C, QStringLiteral("BTC"), DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(Ms)), Ms));
    };
    const auto Close = [](std::int64_t Day) { return TFakePublicPrices::Close("BTCEUR", Day); };
    EXPECT_DOUBLE_EQ(PriceOn(RealToday - 3), Close(RealToday - 3));
    // The open day: the ticker, which the fake gives as the close of the real today.
    EXPECT_DOUBLE_EQ(PriceOn(RealToday - 2), Close(RealToday));
    // Another entry of the same day within the minute: the price held, no new request.
    const size_t Asked = Fake.Server.RequestCount();
    EXPECT_DOUBLE_EQ(PriceOn(RealToday - 2), Close(RealToday));
    EXPECT_EQ(Fake.Server.RequestCount(), Asked);
    Clock += 86400000; // past midnight: that day has closed
    EXPECT_DOUBLE_EQ(PriceOn(RealToday - 2), Close(RealToday - 2));
    EXPECT_DOUBLE_EQ(PriceOn(RealToday - 3), Close(RealToday - 3));
}

// Without a key the price service refuses every historical price: it is asked once, the report names
// the cause, and a key entered afterwards is tried.
TEST(PriceSourceChoice, TheServiceRefusingHistoricalPricesIsAskedOnceUntilANewKey) {
    TFakeHttpServer Service;
    Service.Reply({401, R"({"Response":"Error","Message":"API key required"})"});
    const TServiceURLs Saved = ServiceURLs();
    ServiceURLs().PriceService = Service.BaseURL();
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    TLedger Ledger(Host);
    FillCoinLedger(Ledger, 200);
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TPriceService Prices(Logger, Work);
    Prices.Sleep = [](int) {};
    QTemporaryDir Dir;
    const TReportSummary Summary =
        GenerateReport(Ledger, Prices, Dir.filePath(QStringLiteral("gains.csv")), {0, 0, 12, 0, 0}, {});
    ASSERT_TRUE(Summary.Written);
    EXPECT_EQ(Service.RequestCount(), 1u);
    EXPECT_TRUE(
        Summary.Missing.Text().contains(QStringLiteral(" could not be found (price service: HTTP 401): ")))
        << Summary.Missing.Text().toStdString();
    Prices.SetAPIKey(QStringLiteral("a new key"));
    TRESTConnection C;
    Prices.PreparePriceRequest(C, QStringLiteral("data/pricehistorical"));
    Prices.GetHistoPrice(C, QStringLiteral("ETH"), 43000, 1514764800000);
    EXPECT_EQ(Service.RequestCount(), 2u);
    ServiceURLs() = Saved;
}

TEST_F(PublicPricesTest, StoredClosesAndRatesServeTheNextRunUnderKeysOfTheirOwn) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("prices.db"));
    const std::int64_t Wednesday = UtcDayOf(2021, 3, 3);
    Prices.UseStore(File);
    const TExtended First = Prices.DailyClose(C, QStringLiteral("ETH"), QStringLiteral("CHF"), Wednesday);
    ASSERT_GT(First, 0);
    const int CandlesBefore = Fake.CandleRequests();

    const size_t RequestsBefore = Fake.Server.RequestCount();

    TPriceService NextRun(Logger, Work);
    NextRun.SetSource(TPriceSourceKind::Public);
    NextRun.UseStore(File);
    EXPECT_EQ(NextRun.DailyClose(C, QStringLiteral("ETH"), QStringLiteral("CHF"), Wednesday), First);
    EXPECT_EQ(Fake.CandleRequests(), CandlesBefore); // every closed day of the pair was stored
    // ETHCHF was found unlisted in the first run: the next one does not ask again (only the rates'
    // newest days may be asked for).
    EXPECT_LE(Fake.Server.RequestCount() - RequestsBefore, 2u);
    // The price service's prices are keyed by FIAT currency: the public data never answers for them.
    EXPECT_EQ(NextRun.Store()->Lookup(QStringLiteral("CHF"), QStringLiteral("ETH"), Wednesday * 86400 + 3600),
              0);
}

TEST(PublicPricesReport, SameReportAsThePriceServiceWhenTheClosesAgree) {
    // Both fakes give every coin the same daily close in EUR: the two sources must write the same report.
    TFakePriceService Service;
    TFakePublicPrices Market;
    Market.Listed.clear();
    for (const char* Sym : {"BTC", "ETH", "LTC", "XRP", "ADA"})
        Market.Listed[std::string(Sym) + "EUR"] = TKlinesMarket::FirstCandleDay;
    Market.CloseOf = [](const std::string& Pair, std::int64_t Day) {
        return TFakePriceService::Close(Pair.substr(0, Pair.size() - 3), Day);
    };
    const TServiceURLs Saved = ServiceURLs();
    ServiceURLs().PriceService = Service.BaseURL();
    ServiceURLs().MarketData = Market.BaseURL();
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    QTemporaryDir Dir;
    QByteArray Reports[2];
    for (int Source = 0; Source < 2; ++Source) {
        TLedger Ledger(Host);
        FillCoinLedger(Ledger, 400);
        TBackgroundWork Work;
        TLogger Logger(Work, {});
        TPriceService Prices(Logger, Work);
        Prices.Sleep = [](int) {};
        Prices.SetSource(Source == 0 ? TPriceSourceKind::PaidService : TPriceSourceKind::Public);
        const QString File = Dir.filePath(QStringLiteral("gains%1.csv").arg(Source));
        const TReportSummary Summary = GenerateReport(Ledger, Prices, File, {0, 0, 12, 0, 0}, {});
        ASSERT_TRUE(Summary.Written);
        EXPECT_EQ(Summary.FailedLookups, 0) << Source;
        Reports[Source] = ReadAll(File);
    }
    EXPECT_GT(Reports[0].count('\n'), 100);
    EXPECT_EQ(Reports[1], Reports[0]);
    ServiceURLs() = Saved;
}

// The market-data host is blocked in some regions (451), or refuses an address (403, 418): it is asked
// once, not once per look-up, and the user is told in words; the report is still written (the second
// market, unreachable here, gives nothing either).
TEST(PublicPricesReport, AHostThatRefusesUsIsAskedOnceAndNamed) {
    for (const int Status : {451, 403, 418}) {
        SCOPED_TRACE(Status);
        TFakeHttpServer Blocked;
        Blocked.Reply({Status, R"({"code":0,"msg":"Service unavailable from a restricted location."})"});
        TFakePublicPrices Rates;
        const TServiceURLs Saved = ServiceURLs();
        ServiceURLs().MarketData = Blocked.BaseURL();
        ServiceURLs().FXRates = Rates.BaseURL();
        SetFIATCurrency(QStringLiteral("EUR"));
        TFakeListener Host;
        TLedger Ledger(Host);
        FillCoinLedger(Ledger, 400);
        TBackgroundWork Work;
        QStringList Told;
        TLogger Logger(Work, [&Told](const QString&, const QString&, const QString& Body) { Told << Body; });
        TPriceService Prices(Logger, Work);
        Prices.Sleep = [](int) {};
        Prices.SetSource(TPriceSourceKind::Public);
        QTemporaryDir Dir;
        const TReportSummary Summary =
            GenerateReport(Ledger, Prices, Dir.filePath(QStringLiteral("gains.csv")), {0, 0, 12, 0, 0}, {});
        EXPECT_TRUE(Summary.Written);
        EXPECT_GT(Summary.FailedLookups, 0);
        EXPECT_EQ(Blocked.RequestCount(), 1u);
        const QString Expected = QStringLiteral("Market data from %1 is not available here (HTTP %2); using ")
                                     .arg(QUrl(Blocked.BaseURL()).authority())
                                     .arg(Status);
        EXPECT_EQ(
            std::count_if(Told.begin(), Told.end(), [&](const QString& T) { return T.startsWith(Expected); }),
            1)
            << Told.join(u'\n').toStdString();
        ServiceURLs() = Saved;
    }
}
