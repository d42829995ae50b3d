// The price service client's reading of its answers: current prices, past prices, series and the daily
// closes stored before a report. The first byte picks the status and how often the answer is given.
#include "core/TradeData.h"
#include "market/PriceService.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include "FuzzAnswerServer.h"
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InitFuzzEnvironment(argc, argv);
    ServiceURLs().PriceService = AnswerServer().BaseURL();
    SetFIATCurrency(QStringLiteral("EUR"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    // The first byte: which reading (its remainder by 6) and which status the answer comes with.
    static const int Statuses[] = {200, 200, 200, 404, 429};
    const int Reading = Data[0] % 6;
    AnswerServer().Serve(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1), 100,
                         Statuses[(Data[0] / 6) % 5]);
    TBackgroundWork Work;
    TLogger Logger(Work, {});
    TPriceService Prices(Logger, Work);
    Prices.Sleep = [](int) {};
    Prices.UseStore(QStringLiteral(":memory:"));
    Prices.Store()->Today = [] { return std::int64_t{20000}; };
    Prices.HistoFiatValues.Ensure();
    TRESTConnection C;
    TResAr Series;
    switch (Reading) {
    case 0: {
        Prices.PreparePriceRequest(C, QStringLiteral("data/price"));
        TExtended Fiat = 0, Btc = 0;
        Prices.GetCurrentPrices(C, QStringLiteral("ETH"), Fiat, Btc);
        break;
    }
    case 1:
        Prices.PreparePriceRequest(C, QStringLiteral("data/pricehistorical"));
        (void)Prices.GetHistoPrice(C, QStringLiteral("IOTA"), 43101.5, 1514768400000);
        break;
    case 2:
    case 3:
    case 4:
        // Daily series in the FIAT currency also go to the store.
        (void)Prices.GetHistoSeries(C, QStringLiteral("BTC"), Series, Data[0] % 3, 30, Reading - 2,
                                    QStringLiteral("EUR"));
        break;
    default:
        (void)Prices.PrefetchDailyCloses(C, {{QStringLiteral("BTC"), {17897, 17898, 19990}}}, {});
        Prices.PreparePriceRequest(C, QStringLiteral("data/pricehistorical"));
        (void)Prices.GetHistoPrice(C, QStringLiteral("BTC"), 43466.25, 17898LL * 86400000 + 3600000);
    }
    return 0;
}
