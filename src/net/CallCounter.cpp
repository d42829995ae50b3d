#include "net/CallCounter.h"

#include "net/RESTConnection.h"

#include <algorithm>
#include <cmath>

void TCallCounter::Before(double Cost, const std::atomic<bool>* Cancel) {
    int Wait = 0;
    {
        std::lock_guard Lock(fMutex);
        if (fSince.isValid()) {
            // The counter stood at its maximum at the end of the last wait: it falls from then on.
            const double Elapsed = static_cast<double>(std::max<qint64>(0, fSince.restart() - fAhead));
            fCounter = std::max(0.0, fCounter - fDecay * Elapsed / 1000.0);
        } else {
            fSince.start();
        }
        fAhead = 0;
        const double Over = fCounter + Cost - fMax;
        if (Over > 0 && fDecay > 0) {
            Wait = static_cast<int>(std::ceil(Over / fDecay * 1000.0));
            fCounter -= Over; // as it will have fallen by the end of the wait
            fAhead = Wait;
        }
        fCounter += Cost;
    }
    if (Wait > 0)
        WaitBeforeRequest(Wait, Cancel);
}
