#include "market/SourceOrder.h"

#include "runtime/Logger.h"

#include <algorithm>

namespace {

// A market that fails this many requests in a row is given up for the run, like one that refuses us.
constexpr int kFailuresToMoveOn = 3;

} // namespace

TSourceOrder::TSourceOrder(TLogger& Logger, std::vector<std::unique_ptr<TPriceSource>> Sources)
    : fLogger(Logger), fSources(std::move(Sources)), fRefused(fSources.size(), false) {}

TPriceSource* TSourceOrder::Active() const {
    std::lock_guard Lock(fMutex);
    return fActive < fSources.size() ? fSources[fActive].get() : nullptr;
}

TPriceSource* TSourceOrder::From(size_t& Index) {
    std::lock_guard Lock(fMutex);
    Index = std::max(Index, fActive);
    while (Index < fSources.size() && fRefused[Index])
        ++Index;
    return Index < fSources.size() ? fSources[Index].get() : nullptr;
}

bool TSourceOrder::Refused(size_t Index) const {
    std::lock_guard Lock(fMutex);
    return Index < fRefused.size() && fRefused[Index];
}

QString TSourceOrder::GoneCause() const {
    std::lock_guard Lock(fMutex);
    return fGoneCause;
}

void TSourceOrder::Account(const TPriceSource& M, const TPriceAnswer& A) {
    QString Told;
    {
        std::lock_guard Lock(fMutex);
        const auto Found =
            std::find_if(fSources.begin(), fSources.end(), [&M](const auto& P) { return P.get() == &M; });
        const size_t Index = static_cast<size_t>(Found - fSources.begin());
        if (Found == fSources.end() || fRefused[Index])
            return;
        const bool Refused = A.Outcome == TPriceAnswer::TOutcome::Refused;
        if (!Refused) {
            // Failures in a row count for the market asked first; a later one is only asked per pair.
            if (Index != fActive)
                return;
            fFailuresInRow = A.Outcome == TPriceAnswer::TOutcome::Failed ? fFailuresInRow + 1 : 0;
            if (fFailuresInRow < kFailuresToMoveOn)
                return;
        }
        fRefused[Index] = Refused;
        fFailuresInRow = 0;
        if (Index == fActive)
            while (++fActive < fSources.size() && fRefused[fActive]) {
            }
        size_t Next = Index + 1;
        while (Next < fSources.size() && fRefused[Next])
            ++Next;
        if (Next < fSources.size()) {
            Told = QStringLiteral("Market data from %1 is not available here (%2); using %3")
                       .arg(M.Host(), A.Cause, fSources[Next]->Host());
        } else {
            if (fActive >= fSources.size())
                fGoneCause = QStringLiteral("market data: ") + A.Cause;
            Told = QStringLiteral("Market data from %1 is not available here (%2) either; coin prices "
                                  "that need it count as 0 in this run")
                       .arg(M.Host(), A.Cause);
        }
    }
    fLogger.Log(Told, true); // an error: shown to the user, not only logged
}

void TSourceOrder::Renew() {
    std::lock_guard Lock(fMutex);
    fActive = 0;
    while (fActive < fSources.size() && fRefused[fActive])
        ++fActive;
    fFailuresInRow = 0;
    if (fActive < fSources.size())
        fGoneCause.clear();
}
