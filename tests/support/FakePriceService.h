#pragma once

#include "support/FakeHttpServer.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// The public price service with consistent history: the daily close of a symbol is one fixed function of
// the symbol and the UTC day, answered alike by the historical price resource (the close of the day of
// the moment asked for) and by the daily series.
class TFakePriceService {
  public:
    TFakePriceService();
    QString BaseURL() const { return Server.BaseURL(); }

    static double Close(const std::string& Sym, std::int64_t Day);
    int HistoricalRequests() const { return fHistorical; }
    int SeriesRequests() const { return fSeries; }
    // Days before this one have no price (the coin did not trade yet): closes of 0.
    std::int64_t FirstDay = 0;
    // When set, the daily series answers this instead.
    std::optional<TFakeReply> SeriesReply;
    // A slow service: each series answer waits this long.
    std::atomic<int> SeriesDelayMs{0};

    TFakeHttpServer Server;

  private:
    std::atomic<int> fHistorical{0};
    std::atomic<int> fSeries{0};
};
