#pragma once

// What the report benchmarks share: a ledger that tells nobody, and prices that are all known.
#include "core/LedgerListener.h"
#include "market/PriceSource.h"

class TQuietListener : public TLedgerListener {};

// 1 for money, 1000 for any coin, at any moment.
class TKnownPrices : public TPriceSource {
  public:
    QString Host() const override { return QStringLiteral("known"); }
    TPriceAnswer MomentPrice(TRESTConnection&, const QString& Sym, const QString& Quote,
                             std::int64_t) override {
        return PriceAnswer(Quote, Sym == Quote ? 1 : 1000);
    }
};
