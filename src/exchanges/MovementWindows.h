#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

// Movements are asked for by time, in the windows an exchange allows per request.
struct TTimeWindow {
    std::int64_t Start = 0, End = 0; // Unix ms, both inclusive
};
// Windows of at most WindowMs, oldest first, from Since (First when there is no since point) to Now.
std::vector<TTimeWindow> MovementWindows(std::int64_t Since, std::int64_t First, std::int64_t Now,
                                         std::int64_t WindowMs);

inline constexpr std::int64_t DayMs = 86400000;

// Where the next load of one kind starts: the end of what was read, held back to the oldest movement
// that was still pending, which must be read again once it completed.
class TSinceTracker {
  public:
    explicit TSinceTracker(std::int64_t ReadUntil) : fNext(ReadUntil) {}
    void Pending(std::int64_t Ms) { fNext = std::min(fNext, Ms); }
    std::int64_t Next() const { return fNext; }

  private:
    std::int64_t fNext;
};

// What a service's status word says of a movement: "COMPLETED", "COMPLETE: <txid>" or "SUCCESS" is done;
// cancelled, failed and rejected ones never moved coins; anything else is on its way.
enum class TMovementState { Done, Pending, Failed, Cancelled };
TMovementState MovementStateOf(const QString& Status);
