#pragma once

#include "support/FakeHttpServer.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// The key-less public price data on one loopback server, answering in the documented formats: the
// exchange's candles (/api/v3/klines, numbers as texts, oldest first, code -1121 for an unlisted pair)
// and tickers, and the central bank's reference rates as CSV (no rows on weekends). Closes and rates
// are fixed functions of the pair or currency and the UTC day.
class TFakePublicPrices {
  public:
    TFakePublicPrices();
    QString BaseURL() const { return Server.BaseURL(); }

    // Listed pairs and the UTC day their candles begin.
    std::map<std::string, std::int64_t> Listed;
    static double Close(const std::string& Pair, std::int64_t Day);
    // What the server answers; Close unless a test gives other closes.
    std::function<double(const std::string& Pair, std::int64_t Day)> CloseOf = &TFakePublicPrices::Close;
    // Units of the currency per EUR; 0 for a currency the bank does not publish.
    static double Rate(const std::string& Cur, std::int64_t Day);
    // The close of the candle of an hour or a minute: the day's close, so that conversions check out.
    // Asked before every request: a reply here is given instead (429, 451, 503 …).
    std::function<std::optional<TFakeReply>(const TRecordedRequest&)> Fault;
    int CandleRequests() const { return fCandles; }
    int RateRequests() const { return fRates; }

    TFakeHttpServer Server;

  private:
    std::atomic<int> fCandles{0};
    std::atomic<int> fRates{0};
};

// Days since 1970-01-01 (UTC) of a calendar date.
std::int64_t UtcDayOf(int Year, int Month, int Day);
