#include "market/PriceSource.h"

#include "util/TextParsing.h"

TMarketAnswer SendMarketRequest(TRESTConnection& C, std::optional<TJson>& Json) {
    TMarketAnswer A;
    QString Words;
    try {
        Json = C.Execute();
    } catch (const std::exception& E) {
        Words = QString::fromUtf8(E.what());
    }
    A.Status = C.StatusCode();
    if (A.Status == 403 || A.Status == 418 || A.Status == 451)
        A.Outcome = TMarketAnswer::TOutcome::Refused;
    else if (Words.isEmpty() && A.Status >= 200 && A.Status < 300)
        A.Outcome = TMarketAnswer::TOutcome::Answered;
    else
        A.Outcome = TMarketAnswer::TOutcome::Failed;
    if (!A.Ok())
        A.Cause = A.Status > 0 ? QStringLiteral("HTTP %1").arg(A.Status) : Words;
    return A;
}

TExtended MarketNumber(const TJson& V) {
    if (V.is_string())
        return ParseFloatDef(QString::fromStdString(V.get<std::string>()), 0);
    if (V.is_number())
        return ParseFloatDef(QString::fromStdString(V.dump()), 0);
    return 0;
}

void ReadCandles(const TRESTConnection& C, const std::optional<TJson>& Json, int CloseAt,
                 const std::function<std::int64_t(const TJson& Time)>& OpenMs,
                 const std::function<bool(std::int64_t OpenMs)>& Keep, TMarketAnswer& A) {
    if (!Json || !Json->is_array()) {
        A.Outcome = TMarketAnswer::TOutcome::Failed;
        A.Cause = C.AnswerSummary();
        return;
    }
    for (const TJson& Candle : *Json) {
        if (!Candle.is_array() || static_cast<int>(Candle.size()) <= CloseAt || !Candle[0].is_number())
            continue;
        const std::int64_t Ms = OpenMs(Candle[0]);
        if (const TExtended Close = MarketNumber(Candle[CloseAt]); Close > 0 && Keep(Ms))
            A.Closes[Ms] = Close;
    }
}

void ReadTickerPrice(const TRESTConnection& C, const std::optional<TJson>& Json, TMarketAnswer& A) {
    if (Json && Json->is_object() && Json->contains("price"))
        A.Price = MarketNumber((*Json)["price"]);
    if (A.Price <= 0) {
        A.Outcome = TMarketAnswer::TOutcome::Failed;
        A.Cause = C.AnswerSummary();
    }
}
