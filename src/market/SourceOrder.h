#pragma once

#include "market/PriceSource.h"

#include <memory>
#include <mutex>
#include <vector>

class TLogger;

// Key-less markets in the order they are asked. The first is asked until it refuses us as a whole (403,
// 418, 451) or fails several requests in a row; then the next, for the rest of the run, and the user is
// told once, as an error, so that it shows. A look-up may still hand a pair the first market failed to
// the next one. Any thread.
class TSourceOrder {
  public:
    TSourceOrder(TLogger& Logger, std::vector<std::unique_ptr<TPriceSource>> Sources);

    size_t Count() const { return fSources.size(); }
    TPriceSource& At(size_t Index) const { return *fSources[Index]; }
    // The market asked now; null when every market is out of reach in this run.
    TPriceSource* Active() const;
    // The first market at or after Index (and the active one) that may be asked, with Index moved to it;
    // null when none.
    TPriceSource* From(size_t& Index);
    // Whether the market at Index refused us for the run.
    bool Refused(size_t Index) const;
    // Counts the outcome of a request to M: refusals and repeated failures move on to the next market.
    void Account(const TPriceSource& M, const TPriceAnswer& A);
    // Why the last market is out of reach; empty while one may be asked.
    QString GoneCause() const;
    // A new day: a market that only failed is tried again; one that refused us stays behind.
    void Renew();

  private:
    TLogger& fLogger;
    std::vector<std::unique_ptr<TPriceSource>> fSources;
    mutable std::mutex fMutex;
    size_t fActive = 0;         // index of the market asked now; Count() when none is left
    std::vector<bool> fRefused; // by market: it refused us for the run
    int fFailuresInRow = 0;     // of the market asked now
    QString fGoneCause;
};
