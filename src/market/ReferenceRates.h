#pragma once

#include "market/PriceSource.h"

#include <QDate>
#include <QStringList>
#include <optional>

// The central bank's daily reference rates of money against EUR: key-less, as CSV, no rows on weekends
// and holidays. Only answers requests; what it answered is kept by the caller.
class TReferenceRates {
  public:
    QString Host() const;
    // Whether the bank publishes (or published) rates of Cur; EUR itself counts.
    static bool Covers(const QString& Cur);
    // The last day of Cur's rates where the bank stopped publishing them.
    static std::optional<QDate> LastRateDay(const QString& Cur);
    // What the public source can do for Cur as the FIAT currency, in words: empty when the reference
    // rates cover it, else that coin prices in it come only from a market pair with it (and from when).
    static QString FiatNote(const QString& Cur);
    // Units of Cur per 1 EUR by UTC day, from FromDay to ToDay (Closes keyed by day). Days without
    // rows are simply absent; an answer of no rows at all (also the bank's 404 "No results found.") is
    // Answered and empty.
    TMarketAnswer Rates(TRESTConnection& C, const QString& Cur, std::int64_t FromDay, std::int64_t ToDay);
};
