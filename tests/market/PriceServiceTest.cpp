#include "market/PriceService.h"
#include "core/TradeData.h"
#include "exchanges/RequestToolkit.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include "support/FakeHttpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PriceServiceTest : public ::testing::Test {
  protected:
    TFakeHttpServer Fake;
    TBackgroundWork Work;
    QStringList Notified;
    TLogger Logger{Work, [this](const QString&, const QString&, const QString& Body) { Notified << Body; }};
    TPriceService Prices{Logger, Work};
    QStringList ServiceErrors; // what the exchange update's error list would take
    TRESTConnection C;
    QTemporaryDir Dir;
    std::uint32_t Clock = 1000;
    std::vector<int> Slept;
    TServiceURLs Saved = ServiceURLs();

    void SetUp() override {
        ServiceURLs().PriceService = Fake.BaseURL();
        SetFIATCurrency(QStringLiteral("EUR"));
        Prices.TickCount = [this] { return Clock; };
        Prices.Sleep = [this](int Ms) {
            Slept.push_back(Ms);
            Clock += static_cast<std::uint32_t>(Ms);
        };
        Logger.SetLogEnabled(true, Dir.filePath(QStringLiteral("Logs")));
        Prices.ServiceError = [this](const QString& Text) { ServiceErrors << Text; };
    }
    void TearDown() override { ServiceURLs() = Saved; }

    QString LogText() {
        const QDir Logs(Dir.filePath(QStringLiteral("Logs")));
        QFile F(Logs.filePath(Logs.entryList(QDir::Files).value(0)));
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }
    std::string LastTarget() const { return Fake.Requests().back().Target; }
};

} // namespace

TEST_F(PriceServiceTest, CurrentPricesQueryAndMissingMembers) {
    Fake.Reply({200, R"({"EUR":4123.5,"BTC":"0.5"})"});
    TExtended Fiat = -1, Btc = -1;
    Prices.PreparePriceRequest(C, QStringLiteral("data/price"));
    Prices.GetCurrentPrices(C, QStringLiteral("IOTA"), Fiat, Btc);
    EXPECT_EQ(LastTarget(), "/data/price?fsym=IOT&tsyms=EUR,BTC");
    EXPECT_EQ(Fiat, 4123.5L);
    EXPECT_EQ(Btc, 0.5L);
    EXPECT_EQ(Fake.Requests().back().Header("authorization"), "");

    Prices.SetAPIKey(QStringLiteral("abc"));
    Fake.Reply({200, R"({"EUR":2})"});
    Prices.GetCurrentPrices(C, QStringLiteral("ETH"), Fiat, Btc);
    EXPECT_EQ(Fiat, 2);
    EXPECT_EQ(Btc, 0);
    EXPECT_EQ(Fake.Requests().back().Header("authorization"), "Apikey abc");
}

TEST_F(PriceServiceTest, FailuresGiveZeroPricesAndAreRecorded) {
    Prices.PreparePriceRequest(C, QStringLiteral("data/price"));
    TExtended Fiat = -1, Btc = -1;

    Fake.Reply({200, "<html>busy</html>", "text/html"});
    Prices.GetCurrentPrices(C, QStringLiteral("ETH"), Fiat, Btc);
    EXPECT_EQ(Fiat, 0);
    EXPECT_EQ(Btc, 0);
    EXPECT_EQ(Notified.value(0), QStringLiteral("<html>busy</html>"));

    Fake.Reply({500, "{}"});
    Fiat = Btc = -1;
    Prices.GetCurrentPrices(C, QStringLiteral("ETH"), Fiat, Btc);
    EXPECT_EQ(Fiat, 0);
    EXPECT_EQ(ServiceErrors, QStringList{QStringLiteral("500 Internal Server Error")});

    TRESTConnection Refused;
    ServiceURLs().PriceService = QStringLiteral("http://127.0.0.1:1");
    Prices.PreparePriceRequest(Refused, QStringLiteral("data/price"));
    Prices.GetCurrentPrices(Refused, QStringLiteral("ETH"), Fiat, Btc);
    EXPECT_EQ(Fiat, 0);
    EXPECT_EQ(ServiceErrors.size(), 2);
    EXPECT_EQ(Prices.GetHistoPrice(Refused, QStringLiteral("ETH"), 43000, 1514768400000), 0);
    TResAr Data;
    EXPECT_EQ(
        Prices.GetHistoSeries(Refused, QStringLiteral("ETH"), Data, 1, 10, hkDay, QStringLiteral("EUR")), 0);
    const QString Log = LogText();
    EXPECT_TRUE(Log.contains(QStringLiteral("ERROR: <html>busy</html>\r\n")));
    EXPECT_TRUE(Log.contains(QStringLiteral("ERROR: History price -> ")));
}

TEST_F(PriceServiceTest, HistoricalPriceAliasCacheAndSpacing) {
    Prices.HistoFiatValues.Ensure();
    Prices.PreparePriceRequest(C, QStringLiteral("data/pricehistorical"));
    EXPECT_EQ(Prices.GetHistoPrice(C, QStringLiteral("EUR"), 43000, 0), 1);
    EXPECT_EQ(Fake.RequestCount(), 0u);

    Fake.Reply({200, R"({"IOT":{"EUR":0.25}})"});
    EXPECT_EQ(Prices.GetHistoPrice(C, QStringLiteral("IOTA"), 43000.5, 1514768400999), 0.25L);
    EXPECT_EQ(LastTarget(), "/data/pricehistorical?fsym=IOT&tsyms=EUR&ts=1514768400");
    EXPECT_EQ(Prices.HistoFiatValues.Get(QStringLiteral("EUR"), QStringLiteral("IOTA"), 43000.5), 0.25L);
    EXPECT_EQ(Prices.GetHistoPrice(C, QStringLiteral("IOTA"), 43000.5, 1514768400999), 0.25L);
    EXPECT_EQ(Fake.RequestCount(), 1u);

    // One second later is another moment; and the same moment in another FIAT currency is asked again.
    Fake.Reply({200, R"({"ETH":{"EUR":700,"USD":800}})"});
    Prices.GetHistoPrice(C, QStringLiteral("ETH"), 43000.5, 0);
    Prices.GetHistoPrice(C, QStringLiteral("ETH"), 43000.5 + 1.0 / 86400, 0);
    SetFIATCurrency(QStringLiteral("USD"));
    Fake.Reply({200, R"({"IOT":{"USD":0.3}})"});
    EXPECT_EQ(Prices.GetHistoPrice(C, QStringLiteral("IOTA"), 43000.5, 1514768400999), 0.3L);
    EXPECT_EQ(Fake.RequestCount(), 4u);
    SetFIATCurrency(QStringLiteral("EUR"));

    // The first request came long after the clock started; each one after it waited the full 70 ms,
    // as the fake clock moves only by sleeping.
    EXPECT_EQ(Slept, (std::vector<int>{70, 70, 70}));
    Clock += 30;
    Prices.GetHistoPrice(C, QStringLiteral("LTC"), 43001, 0);
    EXPECT_EQ(Slept.back(), 40);
    Clock += 500;
    const size_t Sleeps = Slept.size();
    Fake.Reply({200, R"({"Response":"Error"})"});
    EXPECT_EQ(Prices.GetHistoPrice(C, QStringLiteral("XRP"), 43002, 0), 0);
    EXPECT_EQ(Slept.size(), Sleeps); // long enough since the last request: no wait
    EXPECT_TRUE(LogText().contains(QStringLiteral("ERROR: History price -> {\"Response\":\"Error\"}")));
}

TEST_F(PriceServiceTest, HistoSeries) {
    // Zero, negative and missing closes are left out, and so is a point without a time.
    Fake.Reply({200, R"({"Data":[{"time":86400,"close":1.5},{"time":172800,"close":0},{"time":259200},)"
                     R"({"close":7},{"time":345600,"close":"2,5"},{"time":432000,"close":-1}]})"});
    TResAr Data;
    EXPECT_EQ(Prices.GetHistoSeries(C, QStringLiteral("IOTA"), Data, 1, 30, hkDay, QStringLiteral("BTC")), 2);
    EXPECT_EQ(Data, (TResAr{1.5L, 2.5L}));
    EXPECT_EQ(LastTarget(), "/data/histoday?fsym=IOT&tsym=BTC&e=CCCAGG&limit=30");

    EXPECT_EQ(Prices.GetHistoSeries(C, QStringLiteral("ETH"), Data, 6, 24, hkMinute, QStringLiteral("EUR")),
              2);
    EXPECT_EQ(LastTarget(), "/data/histominute?fsym=ETH&tsym=EUR&e=CCCAGG&limit=24&aggregate=6");

    const size_t Before = Fake.RequestCount();
    EXPECT_EQ(Prices.GetHistoSeries(C, QStringLiteral("BTC"), Data, 1, 10, hkHour, QStringLiteral("BTC")),
              11);
    EXPECT_EQ(Data, TResAr(11, 1));
    EXPECT_EQ(Fake.RequestCount(), Before);

    Fake.Reply({200, R"({"Data":[{"close":0},{"close":0}]})"});
    EXPECT_EQ(Prices.GetHistoSeries(C, QStringLiteral("XYZ"), Data, 1, 1, hkHour, QStringLiteral("EUR")), 0);
    EXPECT_TRUE(LogText().contains(QStringLiteral("No results for XYZ - EUR\r\n")));
}
