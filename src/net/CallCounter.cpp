#include "net/CallCounter.h"

#include "net/RESTConnection.h"

#include <algorithm>
#include <cmath>

int TCallCounter::Before(double Cost, const std::atomic<bool>* Cancel) {
    int Wait = 0;
    {
        std::lock_guard Lock(fMutex);
        if (fSince.isValid())
            fCounter = std::max(0.0, fCounter - fDecay * static_cast<double>(fSince.restart()) / 1000.0);
        else
            fSince.start();
        const double Over = fCounter + Cost - fMax;
        if (Over > 0 && fDecay > 0) {
            Wait = static_cast<int>(std::ceil(Over / fDecay * 1000.0));
            fCounter -= Over; // as it will have fallen by then
        }
        fCounter += Cost;
        fWaitedMs += Wait;
    }
    if (Wait > 0)
        WaitBeforeRequest(Wait, Cancel);
    return Wait;
}
