#pragma once

#include "market/PriceSource.h"

// The first key-less market: an exchange's public market data (/api/v3/klines and /api/v3/ticker/price),
// pairs written "BTCUSDT", numbers as texts, an unlisted pair answered with code -1121. Its candles
// begin in August 2017.
class TKlinesMarket : public TPriceSource {
  public:
    static constexpr std::int64_t FirstCandleDay = 17379; // 2017-08-01

    QString Host() const override;
    QString PairName(const QString& Base, const QString& Quote) const override { return Base + Quote; }
    QString DollarQuote() const override { return QStringLiteral("USDT"); }
    std::int64_t FirstDay() const override { return FirstCandleDay; }
    int MaxCandles() const override { return 1000; }
    TPriceAnswer Candles(TRESTConnection& C, const QString& Base, const QString& Quote, TCandleKind Kind,
                         std::int64_t StartMs, std::int64_t EndMs, int Limit, int Aggregate = 1) override;
    TPriceAnswer CurrentPrices(TRESTConnection& C, const QString& Base, const QStringList& Quotes) override;
};
