#include "market/KlinesMarket.h"
#include "market/PaidPriceService.h"
#include "market/ProductCandlesMarket.h"
#include "market/ReferenceRates.h"

#include "net/ServiceURLs.h"
#include "support/FakePriceService.h"
#include "support/FakeProductCandles.h"
#include "support/FakePublicPrices.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kDayMs = 86400000;

} // namespace

// The price service keeps whatever any source answers under the same keys: each source, against a fake
// answering in that service's own units (seconds, milliseconds, ISO times, calendar days), must give the
// daily closes of a range keyed by the open of each UTC day in ms, with the service's values.
TEST(PriceSources, EveryKindOfSourceKeysDailyClosesByTheDaysOpenInMs) {
    TFakePriceService Paid;
    TFakePublicPrices Market;
    TFakeProductCandles Products;
    const TServiceURLs Saved = ServiceURLs();
    ServiceURLs().PriceService = Paid.BaseURL();
    ServiceURLs().MarketData = Market.BaseURL();
    ServiceURLs().FXRates = Market.BaseURL();
    ServiceURLs().FallbackMarketData = Products.BaseURL();

    TPaidPriceService PaidSource([] { return QString(); });
    TKlinesMarket Klines;
    TProductCandlesMarket ProductCandles;
    TReferenceRates Rates;
    struct Case {
        TPriceSource* Source;
        const char *Base, *Quote;
        std::function<double(std::int64_t Day)> Close; // 0: no row that day
    };
    const Case Cases[] = {
        {&PaidSource, "BTC", "EUR", [](std::int64_t D) { return TFakePriceService::Close("BTC", D); }},
        {&Klines, "BTC", "USDT", [](std::int64_t D) { return TFakePublicPrices::Close("BTCUSDT", D); }},
        {&ProductCandles, "BTC", "USD",
         [](std::int64_t D) { return TFakeProductCandles::Close("BTC-USD", D); }},
        // Reference rates: none on weekends.
        {&Rates, "EUR", "USD",
         [](std::int64_t D) { return (D + 3) % 7 >= 5 ? 0 : TFakePublicPrices::Rate("USD", D); }},
    };
    const std::int64_t Last = UtcDayOf(2021, 3, 10), First = Last - 9;
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Source->Host().toStdString());
        TRESTConnection C;
        const TPriceAnswer A = K.Source->Candles(C, QString::fromLatin1(K.Base), QString::fromLatin1(K.Quote),
                                                 ckDay, First * kDayMs, (Last + 1) * kDayMs - 1, 10);
        ASSERT_TRUE(A.Ok()) << A.Cause.toStdString();
        std::map<std::int64_t, TExtended> Expected;
        for (std::int64_t Day = First; Day <= Last; ++Day)
            if (const double V = K.Close(Day); V > 0)
                Expected[Day * kDayMs] = V;
        ASSERT_EQ(A.Closes.size(), Expected.size());
        for (const auto& [Ms, Close] : Expected)
            EXPECT_NEAR(static_cast<double>(A.Closes.at(Ms)), static_cast<double>(Close), 1e-9) << Ms;
    }

    // What a source does not offer it says so, without a request: no market knows prices between
    // closes, and the bank has no current rate.
    TRESTConnection C;
    const size_t Asked = Market.Server.RequestCount() + Products.Server.RequestCount();
    for (TPriceSource* S : {static_cast<TPriceSource*>(&Klines), static_cast<TPriceSource*>(&ProductCandles)})
        EXPECT_EQ(S->MomentPrice(C, QStringLiteral("BTC"), QStringLiteral("USD"), Last * 86400).Outcome,
                  TPriceAnswer::TOutcome::Unlisted);
    EXPECT_EQ(Rates.CurrentPrices(C, QStringLiteral("EUR"), {QStringLiteral("USD")}).Outcome,
              TPriceAnswer::TOutcome::Unlisted);
    EXPECT_EQ(Market.Server.RequestCount() + Products.Server.RequestCount(), Asked);

    // Current prices in two quotes: a market asks once per quote.
    const size_t MarketBefore = Market.Server.RequestCount();
    const TPriceAnswer Now =
        Klines.CurrentPrices(C, QStringLiteral("ETH"), {QStringLiteral("USDT"), QStringLiteral("BTC")});
    ASSERT_TRUE(Now.Ok()) << Now.Cause.toStdString();
    EXPECT_GT(Now.PriceIn(QStringLiteral("USDT")), 0);
    EXPECT_GT(Now.PriceIn(QStringLiteral("BTC")), 0);
    EXPECT_EQ(Market.Server.RequestCount(), MarketBefore + 2);
    ServiceURLs() = Saved;
}
