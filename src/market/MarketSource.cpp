/*
 * Sends a market request and sorts the answer into refused, answered or failed, with a cause for
 * anything not answered.
 */
#include "market/MarketSource.h"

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
