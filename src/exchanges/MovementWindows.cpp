#include "exchanges/MovementWindows.h"

std::vector<TTimeWindow> MovementWindows(std::int64_t Since, std::int64_t First, std::int64_t Now,
                                         std::int64_t WindowMs) {
    std::vector<TTimeWindow> Windows;
    for (std::int64_t Start = Since > 0 ? Since : First; Start <= Now; Start += WindowMs)
        Windows.push_back({Start, std::min(Now, Start + WindowMs - 1)});
    return Windows;
}
