// Reports priced by the key-less sources while the services answer as they do on a bad day: a wait asked
// for, a region block, an address refused, server errors, both markets refusing.
#include "market/KlinesMarket.h"
#include "market/PriceService.h"
#include "reports/ReportWriter.h"

#include "exchanges/RequestToolkit.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"
#include "support/FakeLedgerListener.h"
#include "support/FakeProductCandles.h"
#include "support/FakePublicPrices.h"
#include "support/RecordedWaits.h"
#include "support/SampleLedgers.h"
#include "support/TestData.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Both markets give a pair the same close whatever they call it ("ETH-USD" on one, "ETHUSDT" on the
// other), so that a report priced by either is the same report.
std::string Normal(std::string Pair) {
    if (const auto Dash = Pair.find('-'); Dash != std::string::npos)
        Pair.erase(Dash, 1);
    if (Pair.size() > 3 && Pair.compare(Pair.size() - 3, 3, "USD") == 0)
        Pair += 'T';
    return Pair;
}

double SharedClose(const std::string& Pair, std::int64_t Day) {
    static const std::map<std::string, double> Base = {{"BTCEUR", 8000},    {"BTCUSDT", 9000},
                                                       {"ETHUSDT", 200},    {"LTCEUR", 60},
                                                       {"XRPBTC", 0.00003}, {"ADAUSDT", 0.05}};
    const auto It = Base.find(Normal(Pair));
    return It == Base.end() ? 0 : It->second * (1 + static_cast<double>(Day % 89) / 1000);
}

std::optional<TFakeReply> Refuse(int Status) {
    TFakeReply R{Status, R"({"code":0,"msg":"Service unavailable from a restricted location."})"};
    return R;
}

struct TPricedReport {
    QByteArray Text;
    TReportSummary Summary;
    QStringList Told; // what the user was shown
};

class MarketFaultsTest : public ::testing::Test {
  protected:
    TFakePublicPrices First; // also the reference rates
    TFakeProductCandles Second;
    TServiceURLs Saved = ServiceURLs();
    QTemporaryDir Dir;

    void SetUp() override {
        First.Listed.clear();
        Second.Listed.clear();
        for (const char* Pair : {"BTC-EUR", "BTC-USD", "ETH-USD", "LTC-EUR", "XRP-BTC", "ADA-USD"}) {
            Second.Listed[Pair] = TKlinesMarket::FirstCandleDay;
            std::string Name = Normal(Pair);
            First.Listed[Name] = TKlinesMarket::FirstCandleDay;
        }
        First.CloseOf = SharedClose;
        Second.CloseOf = SharedClose;
        ServiceURLs().MarketData = First.BaseURL();
        ServiceURLs().FXRates = First.BaseURL();
        ServiceURLs().FallbackMarketData = Second.BaseURL();
        SetFIATCurrency(QStringLiteral("EUR"));
    }
    void TearDown() override { ServiceURLs() = Saved; }

    // Faults of the first market's candles and tickers; the rates on the same fake stay good.
    void FirstAnswers(std::function<std::optional<TFakeReply>(int Request)> Fault) {
        auto Count = std::make_shared<std::atomic<int>>(0);
        First.Fault = [Count, Fault](const TRecordedRequest& R) -> std::optional<TFakeReply> {
            if (R.Path.rfind("/api/v3/", 0) != 0)
                return std::nullopt;
            return Fault(++*Count);
        };
    }

    TPricedReport Report() {
        TFakeListener Host;
        TLedger Ledger(Host);
        FillCoinLedger(Ledger, 300);
        TBackgroundWork Work;
        TPricedReport Out;
        TLogger Logger(Work,
                       [&Out](const QString&, const QString&, const QString& Body) { Out.Told << Body; });
        TPriceService Prices(Logger, Work);
        Prices.Sleep = [](int) {};
        Prices.SetSource(TPriceSourceKind::Public);
        const QString File = Dir.filePath(QStringLiteral("gains.csv"));
        Out.Summary = GenerateReport(Ledger, Prices, File, {0, 0, 12, 0, 0}, {});
        Out.Text = ReadAll(File);
        return Out;
    }

    int Told(const TPricedReport& R, const QString& Start) const {
        return static_cast<int>(std::count_if(R.Told.begin(), R.Told.end(),
                                              [&](const QString& T) { return T.startsWith(Start); }));
    }
    QString Switched(int Status) const {
        return QStringLiteral("Market data from %1 is not available here (HTTP %2); using %3")
            .arg(QUrl(First.BaseURL()).authority())
            .arg(Status)
            .arg(QUrl(Second.BaseURL()).authority());
    }
};

} // namespace

TEST_F(MarketFaultsTest, AReportRidesOutEveryFaultOfTheFirstMarketWithTheSameNumbers) {
    const TPricedReport Reference = Report();
    ASSERT_TRUE(Reference.Summary.Written);
    ASSERT_TRUE(Reference.Summary.Missing.Empty()) << Reference.Summary.Missing.Text().toStdString();
    ASSERT_GT(Reference.Text.count('\n'), 50);
    EXPECT_EQ(Second.Server.RequestCount(), 0u);

    struct Case {
        const char* Name;
        std::function<std::optional<TFakeReply>(int)> Fault;
        bool NewestFirst, OneBeforeStart; // how the second market pages, where its documentation leaves room
        bool SecondAsked;
        int SwitchStatus; // the refusal that moves on to the second market for the run; 0: none
    };
    const Case Cases[] = {
        {"a 429 with Retry-After once",
         [](int N) -> std::optional<TFakeReply> {
             if (N != 3)
                 return std::nullopt;
             TFakeReply R{429, R"({"code":-1003,"msg":"Too many requests."})"};
             R.Headers = {{"Retry-After", "1"}};
             return R;
         },
         true, false, false, 0},
        {"blocked in this region", [](int) { return Refuse(451); }, true, false, true, 451},
        {"this address refused", [](int) { return Refuse(403); }, false, true, true, 403},
        {"banned", [](int N) { return N > 2 ? Refuse(418) : std::nullopt; }, true, true, true, 418},
        // Each pair that fails is asked of the second market; the first stays for the others.
        {"server errors",
         [](int) {
             return std::optional<TFakeReply>(
                 TFakeReply{503, "<html>Service Unavailable</html>", "text/html"});
         },
         false, false, true, 0},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        FirstAnswers(K.Fault);
        Second.NewestFirst = K.NewestFirst;
        Second.OneBeforeStart = K.OneBeforeStart;
        const size_t SecondBefore = Second.Server.RequestCount();
        TRecordedWaits Waits;
        const TPricedReport Got = Report();
        ASSERT_TRUE(Got.Summary.Written);
        EXPECT_TRUE(Got.Summary.Missing.Empty()) << Got.Summary.Missing.Text().toStdString();
        EXPECT_EQ(Got.Text, Reference.Text);
        EXPECT_EQ(Second.Server.RequestCount() > SecondBefore, K.SecondAsked);
        if (!K.SecondAsked) {
            EXPECT_EQ(Waits.Waits(), std::vector<int>{1000});
        }
        if (K.SwitchStatus != 0) {
            EXPECT_EQ(Told(Got, Switched(K.SwitchStatus)), 1) << Got.Told.join(u'\n').toStdString();
        }
    }
}

// With both markets refusing, a report gives up within a few requests, is still written in its layout,
// and names the prices it could not have and why.
TEST_F(MarketFaultsTest, BothMarketsRefusingGiveABoundedReportThatNamesWhatIsMissing) {
    struct Case {
        int FirstStatus, SecondStatus;
        const char* Cause;
    };
    for (const Case& K : {Case{451, 451, "market data: HTTP 451"}, Case{403, 503, "market data: HTTP 503"},
                          Case{503, 418, "market data: HTTP 418"}}) {
        SCOPED_TRACE(K.FirstStatus);
        const size_t FirstBefore = First.Server.RequestCount(), SecondBefore = Second.Server.RequestCount();
        FirstAnswers([S = K.FirstStatus](int) { return Refuse(S); });
        Second.Fault = [S = K.SecondStatus](const TRecordedRequest&) { return Refuse(S); };
        const TPricedReport Got = Report();
        ASSERT_TRUE(Got.Summary.Written);
        EXPECT_GT(Got.Text.count('\n'), 50); // every row, in the layout its readers expect
        // The rates are good: only the markets count. A refusal ends a market at once; server errors end
        // it after three requests, each asked four times.
        EXPECT_LE(First.Server.RequestCount() - FirstBefore, 12u + 2u);
        EXPECT_LE(Second.Server.RequestCount() - SecondBefore, 12u);
        const QString Text = Got.Summary.Missing.Text();
        EXPECT_GT(Got.Summary.Missing.Count(), 10);
        EXPECT_TRUE(Text.contains(QStringLiteral(" prices could not be found (") +
                                  QString::fromLatin1(K.Cause) + QStringLiteral("): ")))
            << Text.toStdString();
        EXPECT_TRUE(Text.endsWith(QStringLiteral(", …; their rows show 0.00"))) << Text.toStdString();
        // A refusal ends the second market too, and that is said; a failure is only remembered.
        EXPECT_EQ(Told(Got, QStringLiteral("Market data from %1 is not available here (HTTP %2) either")
                                .arg(QUrl(Second.BaseURL()).authority())
                                .arg(K.SecondStatus)),
                  K.SecondStatus == 503 ? 0 : 1)
            << Got.Told.join(u'\n').toStdString();
    }
}
