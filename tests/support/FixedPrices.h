#pragma once

#include "reports/GainsEngine.h"

#include <map>

// Historical prices by symbol, whatever the moment; a symbol without one is a failed look-up (0), as
// offline. Counts the look-ups.
class TFixedPrices : public TPriceSource {
  public:
    std::map<QString, TExtended> Prices;
    int Calls = 0;
    TExtended GetHistoPrice(const QString& Sym, TDateTime, std::int64_t) override {
        ++Calls;
        if (Sym == FIATCurrency())
            return 1;
        const auto It = Prices.find(Sym);
        return It == Prices.end() ? 0 : It->second;
    }
};
