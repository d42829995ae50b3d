#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <utility>

// The prices a piece of work asked for and could not have, with why: what the user is told instead of
// a silent 0. One entry per symbol and UTC day.
class TMissingPrices {
  public:
    void Add(const QString& Sym, std::int64_t Day, const QString& Cause);
    int Count() const { return static_cast<int>(fMissing.size()); }
    bool Empty() const { return fMissing.empty(); }
    // "23 prices could not be found (market data: HTTP 451): BTC 2018-01-04, ETH 2018-01-20, …; their
    // rows show 0.00", the oldest first; empty when none is missing.
    QString Text() const;

  private:
    std::map<std::pair<std::int64_t, QString>, QString> fMissing; // (day, symbol) -> cause
};
