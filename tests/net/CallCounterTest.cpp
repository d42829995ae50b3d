#include "net/CallCounter.h"

#include "support/RecordedWaits.h"

#include <gtest/gtest.h>

// Requests in a row against a counter of 2 falling by 1 a second: two go at once, each after waits the
// one second its cost takes to fall, however many follow (the waits here are recorded, not spent: the
// counter must not count them twice nor grow without them).
TEST(CallCounter, RequestsBeyondTheMaximumWaitWhatTheirCostTakesToFall) {
    TRecordedWaits Waits;
    TCallCounter Counter(2, 1);
    for (int I = 0; I < 5; ++I)
        Counter.Before(1, nullptr);
    EXPECT_EQ(Waits.Waits(), (std::vector<int>{1000, 1000, 1000}));
    // A limit per window is kept as half of it, refilled over twice the window.
    TRecordedWaits Minute;
    TCallCounter PerMinute = TCallCounter::PerWindow(120, 60);
    for (int I = 0; I < 61; ++I)
        PerMinute.Before(1, nullptr);
    EXPECT_EQ(Minute.Waits(), (std::vector<int>{1000}));
}
