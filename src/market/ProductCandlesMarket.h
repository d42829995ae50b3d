#pragma once

#include "market/PriceSource.h"

// The second key-less market: an exchange's public product data (/products/<BASE>-<QUOTE>/candles and
// /ticker). Candles come as [time s, low, high, open, close, volume], newest first, at most 300 a
// request; a range of more is refused. An unknown product answers 404. Its candles reach back to each
// product's listing; its dollar pairs are quoted in USD.
class TProductCandlesMarket : public TPriceSource {
  public:
    QString Host() const override;
    QString PairName(const QString& Base, const QString& Quote) const override { return Base + u'-' + Quote; }
    QString DollarQuote() const override { return QStringLiteral("USD"); }
    std::int64_t FirstDay() const override { return 16436; } // 2015-01-01, when the exchange opened
    int MaxCandles() const override { return 300; }
    TPriceAnswer Candles(TRESTConnection& C, const QString& Base, const QString& Quote, TCandleKind Kind,
                         std::int64_t StartMs, std::int64_t EndMs, int Limit, int Aggregate = 1) override;
    TPriceAnswer CurrentPrices(TRESTConnection& C, const QString& Base, const QStringList& Quotes) override;
};
