#include "market/ProductCandlesMarket.h"

#include "net/ServiceURLs.h"
#include "util/TextParsing.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

namespace {

// Numbers come as JSON numbers here (texts in the ticker); both through the tolerant parser.
TExtended Number(const TJson& V) {
    if (V.is_string())
        return ParseFloatDef(QString::fromStdString(V.get<std::string>()), 0);
    if (V.is_number())
        return ParseFloatDef(QString::fromStdString(V.dump()), 0);
    return 0;
}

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
    C.ClearParams();
}

void ReadUnlisted(TMarketAnswer& A) {
    if (A.Status == 404)
        A.Outcome = TMarketAnswer::TOutcome::Unlisted;
}

} // namespace

QString TProductCandlesMarket::Host() const {
    return HostOfURL(ServiceURLs().FallbackMarketData);
}

TMarketAnswer TProductCandlesMarket::Candles(TRESTConnection& C, const QString& Pair, TCandleKind Kind,
                                             std::int64_t StartMs, std::int64_t EndMs, int Limit) {
    static const std::int64_t Seconds[] = {60, 3600, 86400};
    const std::int64_t Step = Seconds[std::clamp(static_cast<int>(Kind), 0, 2)] * 1000;
    Limit = std::clamp(Limit, 1, MaxCandles());
    const std::int64_t Now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t End = (EndMs < 0 ? Now : std::min(EndMs, Now)) / Step * Step;
    const std::int64_t Start =
        std::max<std::int64_t>(StartMs < 0 ? End - (Limit - 1) * Step : (StartMs + Step - 1) / Step * Step,
                               End - (Limit - 1) * Step);
    Prepare(C, QStringLiteral("products/%1/candles").arg(Pair));
    C.AddParam(QStringLiteral("granularity"), QString::number(Step / 1000));
    C.AddParam(QStringLiteral("start"), IsoTime(Start));
    C.AddParam(QStringLiteral("end"), IsoTime(End));
    std::optional<TJson> Json;
    TMarketAnswer A = SendMarketRequest(C, Json);
    ReadUnlisted(A);
    if (!A.Ok())
        return A;
    if (!Json || !Json->is_array()) {
        A.Outcome = TMarketAnswer::TOutcome::Failed;
        A.Cause = C.AnswerSummary();
        return A;
    }
    for (const TJson& Candle : *Json) {
        if (!Candle.is_array() || Candle.size() < 5 || !Candle[0].is_number())
            continue;
        const std::int64_t OpenMs = static_cast<std::int64_t>(Number(Candle[0])) * 1000;
        // Candles before the start may come along; the caller asked for the range only.
        if (OpenMs < Start || OpenMs > End)
            continue;
        if (const TExtended Close = Number(Candle[4]); Close > 0)
            A.Closes[OpenMs] = Close;
    }
    return A;
}

TMarketAnswer TProductCandlesMarket::Ticker(TRESTConnection& C, const QString& Pair) {
    Prepare(C, QStringLiteral("products/%1/ticker").arg(Pair));
    std::optional<TJson> Json;
    TMarketAnswer A = SendMarketRequest(C, Json);
    ReadUnlisted(A);
    if (!A.Ok())
        return A;
    if (Json && Json->is_object() && Json->contains("price"))
        A.Price = Number((*Json)["price"]);
    if (A.Price <= 0) {
        A.Outcome = TMarketAnswer::TOutcome::Failed;
        A.Cause = C.AnswerSummary();
    }
    return A;
}
