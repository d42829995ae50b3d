/*
 * Collects the prices that could not be had, one per day and symbol with its cause, and builds the
 * one text the user sees. Entries are ordered by day, then symbol, so the text names the oldest
 * first.
 */
#include "market/MissingPrices.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

// How many missing prices the text names before "…".
constexpr int kNamed = 5;

} // namespace

void TMissingPrices::Add(const QString& Sym, std::int64_t Day, const QString& Cause) {
    // An empty cause becomes "no price"; emplace keeps the first cause when that day and symbol
    // are already present.
    fMissing.emplace(std::make_pair(Day, Sym), Cause.isEmpty() ? QStringLiteral("no price") : Cause);
}

QString TMissingPrices::Text() const {
    if (fMissing.empty())
        return {};
    // The causes, the most frequent first.
    std::map<QString, int> Counts;
    for (const auto& Entry : fMissing)
        ++Counts[Entry.second];
    std::vector<std::pair<QString, int>> Causes(Counts.begin(), Counts.end());
    // The sort is stable, so causes with equal counts keep the map's key order.
    std::stable_sort(Causes.begin(), Causes.end(),
                     [](const auto& A, const auto& B) { return A.second > B.second; });
    QStringList CauseTexts;
    for (const auto& Cause : Causes)
        CauseTexts << Cause.first;
    QStringList Named;
    for (const auto& Entry : fMissing) {
        if (Named.size() == kNamed) {
            Named << QStringLiteral("…");
            break;
        }
        // Day counts days from 1970-01-01, so Day 1 prints as 1970-01-02.
        const QDate Day = QDate(1970, 1, 1).addDays(Entry.first.first);
        Named << Entry.first.second + u' ' + Day.toString(Qt::ISODate);
    }
    const bool One = fMissing.size() == 1;
    return QStringLiteral("%1 %2 could not be found (%3): %4; %5")
        .arg(fMissing.size())
        .arg(One ? QStringLiteral("price") : QStringLiteral("prices"), CauseTexts.join(QStringLiteral("; ")),
             Named.join(QStringLiteral(", ")),
             One ? QStringLiteral("its row shows 0.00") : QStringLiteral("their rows show 0.00"));
}
