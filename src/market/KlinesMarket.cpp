/*
 * Asks a key-less market-data service for minute, hourly or daily candles and for current ticker
 * prices, one GET per request on a shared TRESTConnection. Prepare resets the connection and sets
 * the base URL, the resource and the symbol parameter. Each call then adds its own parameters and
 * sends. It marks a 400 with code -1121 as an unlisted pair and leaves parsing to the TPriceSource
 * helpers.
 */
#include "market/KlinesMarket.h"

#include "net/ServiceURLs.h"

#include <algorithm>

namespace {

void Prepare(TRESTConnection& C, const QString& Resource, const QString& Pair) {
    C.BaseURL = ServiceURLs().MarketData;
    C.Resource = Resource;
    C.Method = THttpMethod::Get;
    C.ClearParams();
    C.AddParam(QStringLiteral("symbol"), Pair);
}

// An unlisted pair is a 400 with the code -1121; other 4xx are failures of the request.
void ReadUnlisted(const std::optional<TJson>& Json, TPriceAnswer& A) {
    if (A.Status == 400 && Json && Json->is_object() && Json->value("code", 0) == -1121)
        A.Outcome = TPriceAnswer::TOutcome::Unlisted;
}

} // namespace

QString TKlinesMarket::Host() const {
    return HostOfURL(ServiceURLs().MarketData);
}

TPriceAnswer TKlinesMarket::Candles(TRESTConnection& C, const QString& Base, const QString& Quote,
                                    TCandleKind Kind, std::int64_t StartMs, std::int64_t EndMs, int Limit,
                                    int Aggregate) {
    // Any other Aggregate gets NotOffered rather than a request.
    if (Aggregate != 1)
        return NotOffered();
    static const QString Intervals[] = {QStringLiteral("1m"), QStringLiteral("1h"), QStringLiteral("1d")};
    Prepare(C, QStringLiteral("api/v3/klines"), PairName(Base, Quote));
    // The kind's value picks the interval, clamped to 0..2, so a value of 5 would ask for "1d".
    C.AddParam(QStringLiteral("interval"), Intervals[std::clamp(static_cast<int>(Kind), 0, 2)]);
    // A negative start or end means no bound, and that parameter is left out.
    if (StartMs >= 0)
        C.AddParam(QStringLiteral("startTime"), QString::number(StartMs));
    if (EndMs >= 0)
        C.AddParam(QStringLiteral("endTime"), QString::number(EndMs));
    C.AddParam(QStringLiteral("limit"), QString::number(Limit));
    std::optional<TJson> Json;
    TPriceAnswer A = SendPriceRequest(C, Json);
    // Done before the Ok check, so an unlisted pair comes back as Unlisted and not as a plain
    // failure.
    ReadUnlisted(Json, A);
    if (!A.Ok())
        return A;
    // [openTime ms, "open", "high", "low", "close", ...]
    ReadCandles(
        C, Json, 4, [](const TJson& Time) { return Time.get<std::int64_t>(); },
        [](std::int64_t) { return true; }, A);
    return A;
}

TPriceAnswer TKlinesMarket::CurrentPrices(TRESTConnection& C, const QString& Base,
                                          const QStringList& Quotes) {
    // Each quote gets its own request, since Prepare names a single pair.
    return AskEachQuote(Quotes, [&](const QString& Quote) {
        Prepare(C, QStringLiteral("api/v3/ticker/price"), PairName(Base, Quote));
        std::optional<TJson> Json;
        TPriceAnswer A = SendPriceRequest(C, Json);
        ReadUnlisted(Json, A);
        if (A.Ok())
            ReadTickerPrice(C, Json, Quote, A);
        return A;
    });
}
