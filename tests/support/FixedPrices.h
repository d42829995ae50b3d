#pragma once

#include "reports/GainsEngine.h"

#include <map>

// Historical prices by symbol, whatever the moment; a symbol without one is a failed look-up (0), as
// offline. Counts the look-ups.
class TFixedPrices : public TPriceSource {
  public:
    std::map<QString, TExtended> Prices;
    int Calls = 0;
    QString Host() const override { return QStringLiteral("fixed"); }
    TPriceAnswer MomentPrice(TRESTConnection&, const QString& Sym, const QString& Quote,
                             std::int64_t) override {
        ++Calls;
        if (Sym == Quote)
            return PriceAnswer(Quote, 1);
        const auto It = Prices.find(Sym);
        return PriceAnswer(Quote, It == Prices.end() ? 0 : It->second, QStringLiteral("offline"));
    }
};
