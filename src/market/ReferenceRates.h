#pragma once

#include "market/PriceSource.h"

#include <QDate>
#include <QStringList>
#include <optional>

// The central bank's daily reference rates of money against EUR: key-less, as CSV, no rows on weekends
// and holidays. As a price source, the daily closes of EUR in another currency: units of it per 1 EUR.
class TReferenceRates : public TPriceSource {
  public:
    QString Host() const override;
    // Any range of days in one request.
    int MaxCandles() const override { return 1 << 20; }
    // Whether the bank publishes (or published) rates of Cur; EUR itself counts.
    static bool Covers(const QString& Cur);
    // The last day of Cur's rates where the bank stopped publishing them.
    static std::optional<QDate> LastRateDay(const QString& Cur);
    // What the public source can do for Cur as the FIAT currency, in words: empty when the reference
    // rates cover it, else that coin prices in it come only from a market pair with it (and from when).
    static QString FiatNote(const QString& Cur);
    // Units of Quote per 1 EUR (Base) by UTC day in [StartMs, EndMs] (Closes keyed by the day's start in
    // ms); daily only. Days without rows are simply absent; an answer of no rows at all (also the bank's
    // 404 "No results found.") is Answered and empty.
    TPriceAnswer Candles(TRESTConnection& C, const QString& Base, const QString& Quote, TCandleKind Kind,
                         std::int64_t StartMs, std::int64_t EndMs, int Limit, int Aggregate = 1) override;
};
