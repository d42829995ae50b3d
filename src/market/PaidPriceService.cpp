/*
 * Builds requests for the paid price service, sends them, and reads the JSON into a TPriceAnswer.
 * Candles fill closes keyed by millisecond time, and the other two calls fill prices keyed by
 * quote. Every request goes through Prepare, which resets the connection's parameters and adds the
 * key header, and then through Send, which also treats 401 as a refusal. An answer that arrives
 * without the expected members is marked failed, with the raw content kept as detail.
 */
#include "market/PaidPriceService.h"

#include "net/ServiceURLs.h"

#include <algorithm>

namespace {

// Returns null when the value is not an object or lacks the member, so callers can chain look-ups
// without further checks.
const TJson* Member(const TJson& Object, const QString& Name) {
    if (!Object.is_object())
        return nullptr;
    const auto It = Object.find(Name.toStdString());
    return It == Object.end() ? nullptr : &*It;
}

// An answer that came but did not hold what was asked.
void NotUnderstood(const TRESTConnection& C, const QString& Cause, TPriceAnswer& A) {
    A.Outcome = TPriceAnswer::TOutcome::Failed;
    // An empty cause falls back to the connection's own summary of the answer.
    A.Cause = Cause.isEmpty() ? C.AnswerSummary() : Cause;
    A.Detail = C.Content();
}

} // namespace

QString TPaidPriceService::ServiceSymbol(const QString& Sym) {
    return Sym == QStringLiteral("IOTA") ? QStringLiteral("IOT") : Sym;
}

QString TPaidPriceService::Host() const {
    return HostOfURL(ServiceURLs().PriceService);
}

QString TPaidPriceService::PairName(const QString& Base, const QString& Quote) const {
    return ServiceSymbol(Base) + u'/' + Quote;
}

void TPaidPriceService::Prepare(TRESTConnection& C, const QString& Resource) const {
    C.BaseURL = ServiceURLs().PriceService;
    C.Resource = Resource;
    C.Method = THttpMethod::Get;
    C.ClearParams();
    // The key is read for each request, so a changed key applies at once; with no getter or an
    // empty key, no header is sent.
    if (const QString Key = fKey ? fKey() : QString(); !Key.isEmpty())
        C.AddParam(QStringLiteral("authorization"), QStringLiteral("Apikey ") + Key, TParamKind::HttpHeader);
}

TPriceAnswer TPaidPriceService::Send(TRESTConnection& C, std::optional<TJson>& Json) {
    TPriceAnswer A = SendPriceRequest(C, Json);
    if (A.Status == 401)
        A.Outcome = TPriceAnswer::TOutcome::Refused;
    return A;
}

TPriceAnswer TPaidPriceService::Candles(TRESTConnection& C, const QString& Base, const QString& Quote,
                                        TCandleKind Kind, std::int64_t StartMs, std::int64_t EndMs, int Limit,
                                        int Aggregate) {
    static const QString Resources[] = {QStringLiteral("data/histominute"), QStringLiteral("data/histohour"),
                                        QStringLiteral("data/histoday")};
    // Kind picks the resource by its value, clamped so that anything outside 0..2 uses the nearest
    // end.
    Prepare(C, Resources[std::clamp(static_cast<int>(Kind), 0, 2)]);
    C.AddParam(QStringLiteral("fsym"), ServiceSymbol(Base));
    C.AddParam(QStringLiteral("tsym"), Quote);
    C.AddParam(QStringLiteral("e"), QStringLiteral("CCCAGG"));
    // "limit" counts the points before the last one.
    C.AddParam(QStringLiteral("limit"), QString::number(std::clamp(Limit, 1, MaxCandles()) - 1));
    if (Aggregate > 1)
        C.AddParam(QStringLiteral("aggregate"), QString::number(Aggregate));
    if (EndMs >= 0)
        C.AddParam(QStringLiteral("toTs"), QString::number(EndMs / 1000));
    std::optional<TJson> Json;
    TPriceAnswer A = Send(C, Json);
    if (!A.Ok())
        return A;
    const TJson* Series = Json ? Member(*Json, QStringLiteral("Data")) : nullptr;
    if (!Series || !Series->is_array()) {
        NotUnderstood(C, {}, A);
        return A;
    }
    for (const TJson& Point : *Series) {
        const TJson* Close = Member(Point, QStringLiteral("close"));
        const TJson* Time = Member(Point, QStringLiteral("time"));
        const TExtended V = Close ? PriceNumber(*Close) : 0;
        const TExtended Seconds = Time ? PriceNumber(*Time) : -1;
        // A point without a sane time cannot be placed: it is left out like a zero close.
        if (V <= 0 || Seconds < 0 || Seconds >= 1e12L)
            continue;
        // Times arrive in seconds and are kept in milliseconds; points before StartMs are dropped
        // unless StartMs is negative.
        const std::int64_t Ms = static_cast<std::int64_t>(Seconds) * 1000;
        if (StartMs < 0 || Ms >= StartMs)
            A.Closes[Ms] = V;
    }
    return A;
}

TPriceAnswer TPaidPriceService::CurrentPrices(TRESTConnection& C, const QString& Base,
                                              const QStringList& Quotes) {
    Prepare(C, QStringLiteral("data/price"));
    C.AddParam(QStringLiteral("fsym"), ServiceSymbol(Base));
    C.AddParam(QStringLiteral("tsyms"), Quotes.join(u','));
    std::optional<TJson> Json;
    TPriceAnswer A = Send(C, Json);
    if (!A.Ok())
        return A;
    if (!Json) {
        NotUnderstood(C, {}, A);
        return A;
    }
    for (const QString& Quote : Quotes)
        if (const TJson* V = Member(*Json, Quote))
            A.Prices[Quote] = PriceNumber(*V);
    return A;
}

TPriceAnswer TPaidPriceService::MomentPrice(TRESTConnection& C, const QString& Base, const QString& Quote,
                                            std::int64_t Seconds) {
    const QString Sent = ServiceSymbol(Base);
    Prepare(C, QStringLiteral("data/pricehistorical"));
    C.AddParam(QStringLiteral("fsym"), Sent);
    C.AddParam(QStringLiteral("tsyms"), Quote);
    C.AddParam(QStringLiteral("ts"), QString::number(Seconds));
    std::optional<TJson> Json;
    TPriceAnswer A = Send(C, Json);
    if (!A.Ok())
        return A;
    // The price is nested under the symbol as sent (IOT for IOTA), then under the quote.
    const TJson* BySym = Json ? Member(*Json, Sent) : nullptr;
    const TJson* Price = BySym ? Member(*BySym, Quote) : nullptr;
    if (Price)
        A.Prices[Quote] = PriceNumber(*Price);
    else
        NotUnderstood(C, QStringLiteral("no price for ") + Base, A);
    return A;
}
