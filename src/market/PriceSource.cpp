/*
 * Holds the helpers every price source builds its answers from. The base class answers each
 * request as Unlisted with the cause "not offered". SendPriceRequest runs a connection that is
 * already prepared and sorts the reply by its status. ReadCandles and ReadTickerPrice turn the
 * JSON body into Closes or Prices, and mark the answer Failed when the body has the wrong shape.
 * AskEachQuote sends one request per quote and stops at the first answer that is not Answered.
 */
#include "market/PriceSource.h"

#include "util/TextParsing.h"

TPriceAnswer NotOffered() {
    TPriceAnswer A;
    A.Outcome = TPriceAnswer::TOutcome::Unlisted;
    A.Cause = QStringLiteral("not offered");
    return A;
}

TPriceAnswer PriceAnswer(const QString& Quote, TExtended Price, const QString& Cause) {
    TPriceAnswer A;
    if (Price > 0) {
        A.Outcome = TPriceAnswer::TOutcome::Answered;
        A.Prices[Quote] = Price;
    } else {
        // A price of 0 or less keeps the default Failed outcome, with the cause "no price in
        // <Quote>" unless one was given.
        A.Cause = Cause.isEmpty() ? QStringLiteral("no price in ") + Quote : Cause;
    }
    return A;
}

TPriceAnswer TPriceSource::Candles(TRESTConnection&, const QString&, const QString&, TCandleKind,
                                   std::int64_t, std::int64_t, int, int) {
    return NotOffered();
}

TPriceAnswer TPriceSource::CurrentPrices(TRESTConnection&, const QString&, const QStringList&) {
    return NotOffered();
}

TPriceAnswer TPriceSource::MomentPrice(TRESTConnection&, const QString&, const QString&, std::int64_t) {
    return NotOffered();
}

TPriceAnswer SendPriceRequest(TRESTConnection& C, std::optional<TJson>& Json) {
    TPriceAnswer A;
    QString Words;
    try {
        Json = C.Execute();
    } catch (const std::exception& E) {
        Words = QString::fromUtf8(E.what());
    }
    A.Status = C.StatusCode();
    // These three statuses count as Refused even when the transport also threw; any other answer
    // needs both no exception and a 2xx status to count as Answered.
    if (A.Status == 403 || A.Status == 418 || A.Status == 451)
        A.Outcome = TPriceAnswer::TOutcome::Refused;
    else if (Words.isEmpty() && A.Status >= 200 && A.Status < 300)
        A.Outcome = TPriceAnswer::TOutcome::Answered;
    else
        A.Outcome = TPriceAnswer::TOutcome::Failed;
    A.Broke = !Words.isEmpty();
    A.Detail = A.Broke ? Words : C.Content();
    if (!A.Ok())
        A.Cause = A.Status > 0 ? QStringLiteral("HTTP %1").arg(A.Status) : Words;
    return A;
}

TExtended PriceNumber(const TJson& V) {
    if (V.is_string())
        return ParseFloatDef(QString::fromStdString(V.get<std::string>()), 0);
    if (V.is_number())
        return ParseFloatDef(QString::fromStdString(V.dump()), 0);
    return 0;
}

void ReadCandles(const TRESTConnection& C, const std::optional<TJson>& Json, int CloseAt,
                 const std::function<std::int64_t(const TJson& Time)>& OpenMs,
                 const std::function<bool(std::int64_t OpenMs)>& Keep, TPriceAnswer& A) {
    if (!Json || !Json->is_array()) {
        A.Outcome = TPriceAnswer::TOutcome::Failed;
        A.Cause = C.AnswerSummary();
        return;
    }
    for (const TJson& Candle : *Json) {
        // Malformed rows are skipped one by one rather than failing the whole answer.
        if (!Candle.is_array() || static_cast<int>(Candle.size()) <= CloseAt || !Candle[0].is_number())
            continue;
        const std::int64_t Ms = OpenMs(Candle[0]);
        // Closes of 0 or less are dropped, and a later row with the same open time overwrites an
        // earlier one.
        if (const TExtended Close = PriceNumber(Candle[CloseAt]); Close > 0 && Keep(Ms))
            A.Closes[Ms] = Close;
    }
}

void ReadTickerPrice(const TRESTConnection& C, const std::optional<TJson>& Json, const QString& Quote,
                     TPriceAnswer& A) {
    const TExtended Price =
        Json && Json->is_object() && Json->contains("price") ? PriceNumber((*Json)["price"]) : TExtended(0);
    if (Price > 0) {
        A.Prices[Quote] = Price;
        return;
    }
    // A 2xx reply with no positive "price" member is still downgraded to Failed.
    A.Outcome = TPriceAnswer::TOutcome::Failed;
    A.Cause = C.AnswerSummary();
}

TPriceAnswer AskEachQuote(const QStringList& Quotes, const std::function<TPriceAnswer(const QString&)>& One) {
    TPriceAnswer All;
    All.Outcome = TPriceAnswer::TOutcome::Answered;
    for (const QString& Quote : Quotes) {
        TPriceAnswer A = One(Quote);
        All.Prices.insert(A.Prices.begin(), A.Prices.end());
        if (!A.Ok()) {
            // The first trouble is the answer's; what came before it is kept.
            A.Prices = std::move(All.Prices);
            return A;
        }
    }
    return All;
}
