/*
 * Gets candles and tickers from the fallback market's product endpoints. Each request is prepared
 * afresh on the shared connection and sent through SendPriceRequest. A 404 reply is turned into
 * Unlisted, and the body is read with the shared readers.
 */
#include "market/ProductCandlesMarket.h"

#include "net/ServiceURLs.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

namespace {

QString IsoTime(std::int64_t Ms) {
    // "Z", not "+00:00": query values go onto the wire as they are, and a "+" would read as a blank.
    return QDateTime::fromMSecsSinceEpoch(Ms, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

void Prepare(TRESTConnection& C, const QString& Resource) {
    C.BaseURL = ServiceURLs().FallbackMarketData;
    C.Resource = Resource;
    C.Method = THttpMethod::Get;
    // The service refuses requests that do not say who sends them.
    C.UserAgent = QStringLiteral("Tallyvane");
    // AskEachQuote prepares the same connection once per quote, so the parameters of the previous
    // request must not go along with the next one.
    C.ClearParams();
}

void ReadUnlisted(TPriceAnswer& A) {
    // Only 404 means an unknown product; every other status keeps the outcome SendPriceRequest
    // gave it.
    if (A.Status == 404)
        A.Outcome = TPriceAnswer::TOutcome::Unlisted;
}

} // namespace

QString TProductCandlesMarket::Host() const {
    return HostOfURL(ServiceURLs().FallbackMarketData);
}

TPriceAnswer TProductCandlesMarket::Candles(TRESTConnection& C, const QString& Base, const QString& Quote,
                                            TCandleKind Kind, std::int64_t StartMs, std::int64_t EndMs,
                                            int Limit, int Aggregate) {
    if (Aggregate != 1)
        return NotOffered();
    static const std::int64_t Seconds[] = {60, 3600, 86400};
    // Kind is clamped to 0..2 to pick the candle width, and Step is that width in milliseconds.
    const std::int64_t Step = Seconds[std::clamp(static_cast<int>(Kind), 0, 2)] * 1000;
    Limit = std::clamp(Limit, 1, MaxCandles());
    const std::int64_t Now = QDateTime::currentMSecsSinceEpoch();
    // End is snapped down to the candle grid: with hourly candles at 10:37, End is 10:00.
    const std::int64_t End = (EndMs < 0 ? Now : std::min(EndMs, Now)) / Step * Step;
    // A given StartMs is rounded up onto the grid. Start is never more than Limit-1 steps before
    // End: with Limit 300 and daily candles ending on day D, Start is at least D-299, so the
    // newest part of a longer range is kept.
    const std::int64_t Start =
        std::max<std::int64_t>(StartMs < 0 ? End - (Limit - 1) * Step : (StartMs + Step - 1) / Step * Step,
                               End - (Limit - 1) * Step);
    Prepare(C, QStringLiteral("products/%1/candles").arg(PairName(Base, Quote)));
    C.AddParam(QStringLiteral("granularity"), QString::number(Step / 1000));
    C.AddParam(QStringLiteral("start"), IsoTime(Start));
    C.AddParam(QStringLiteral("end"), IsoTime(End));
    std::optional<TJson> Json;
    TPriceAnswer A = SendPriceRequest(C, Json);
    ReadUnlisted(A);
    if (!A.Ok())
        return A;
    // [time s, low, high, open, close, volume]; candles before the start may come along, and the caller
    // asked for the range only.
    ReadCandles(
        C, Json, 4, [](const TJson& Time) { return static_cast<std::int64_t>(PriceNumber(Time)) * 1000; },
        [&](std::int64_t OpenMs) { return OpenMs >= Start && OpenMs <= End; }, A);
    return A;
}

TPriceAnswer TProductCandlesMarket::CurrentPrices(TRESTConnection& C, const QString& Base,
                                                  const QStringList& Quotes) {
    return AskEachQuote(Quotes, [&](const QString& Quote) {
        Prepare(C, QStringLiteral("products/%1/ticker").arg(PairName(Base, Quote)));
        std::optional<TJson> Json;
        TPriceAnswer A = SendPriceRequest(C, Json);
        ReadUnlisted(A);
        if (A.Ok())
            ReadTickerPrice(C, Json, Quote, A);
        return A;
    });
}
