#pragma once

#include "market/PriceSource.h"

#include <functional>

// The paid price service: current prices in several quotes at once, prices of past moments, and series
// of closes it can join (aggregate) itself. Its symbols differ in a few places (IOTA is "IOT"). It refuses
// a request without a valid key with 401, which counts as a refusal like 403, 418 and 451.
class TPaidPriceService : public TPriceSource {
  public:
    // Key gives the subscription key for each request; empty: none is sent.
    explicit TPaidPriceService(std::function<QString()> Key) : fKey(std::move(Key)) {}

    static QString ServiceSymbol(const QString& Sym);

    QString Host() const override;
    QString PairName(const QString& Base, const QString& Quote) const override;
    // The service answers at most 2000 candles before the moment asked for.
    int MaxCandles() const override { return 2001; }
    bool JoinsCandles() const override { return true; }
    TPriceAnswer Candles(TRESTConnection& C, const QString& Base, const QString& Quote, TCandleKind Kind,
                         std::int64_t StartMs, std::int64_t EndMs, int Limit, int Aggregate = 1) override;
    TPriceAnswer CurrentPrices(TRESTConnection& C, const QString& Base, const QStringList& Quotes) override;
    TPriceAnswer MomentPrice(TRESTConnection& C, const QString& Base, const QString& Quote,
                             std::int64_t Seconds) override;

  private:
    void Prepare(TRESTConnection& C, const QString& Resource) const;
    // Sends the request; 401 is a refusal here.
    static TPriceAnswer Send(TRESTConnection& C, std::optional<TJson>& Json);

    std::function<QString()> fKey;
};
