#include "exchanges/MovementWindows.h"

std::vector<TTimeWindow> MovementWindows(std::int64_t Since, std::int64_t First, std::int64_t Now,
                                         std::int64_t WindowMs) {
    std::vector<TTimeWindow> Windows;
    for (std::int64_t Start = Since > 0 ? Since : First; Start <= Now; Start += WindowMs)
        Windows.push_back({Start, std::min(Now, Start + WindowMs - 1)});
    return Windows;
}

TMovementState MovementStateOf(const QString& Status) {
    const QString S = Status.trimmed().toUpper();
    if (S.startsWith(QStringLiteral("COMPLETE")) || S == QStringLiteral("SUCCESS"))
        return TMovementState::Done;
    if (S.startsWith(QStringLiteral("CANCEL")))
        return TMovementState::Cancelled;
    if (S.startsWith(QStringLiteral("FAIL")) || S.startsWith(QStringLiteral("ERROR")) ||
        S.startsWith(QStringLiteral("REJECT")))
        return TMovementState::Failed;
    return TMovementState::Pending;
}
