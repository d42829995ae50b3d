#pragma once

#include <QElapsedTimer>
#include <atomic>
#include <mutex>

// A service's documented request limit as a counter: each request adds its cost (its weight), the
// counter falls by Decay a second, and a request that would take it past Max first waits until it fits.
// A limit of L a minute is kept as Max L/2 falling by L/120 a second: no minute then sees more than L,
// wherever it starts. The wait is the requests' own (tests skip it).
class TCallCounter {
  public:
    TCallCounter(double Max, double DecayPerSecond) : fMax(Max), fDecay(DecayPerSecond) {}
    // For a limit of Limit in Seconds.
    static TCallCounter PerWindow(double Limit, double Seconds) { return {Limit / 2, Limit / (2 * Seconds)}; }
    // Waits as long as the counter asks before a request of Cost, then counts it.
    void Before(double Cost, const std::atomic<bool>* Cancel);

  private:
    std::mutex fMutex;
    double fMax, fDecay;
    double fCounter = 0;
    QElapsedTimer fSince;
    qint64 fAhead = 0; // the last wait: the counter's time runs from its end
};
