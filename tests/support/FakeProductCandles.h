#pragma once

#include "support/FakeHttpServer.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// The second key-less market on one loopback server, answering as its documentation says:
// /products/<BASE>-<QUOTE>/candles?granularity=<s>&start=<ISO 8601>&end=<ISO 8601> gives
// [[time s, low, high, open, close, volume], …] newest first (numbers as JSON numbers), at most 300
// candles (a range of more is refused with 400), and "some of those candles may precede your declared
// start"; /products/<id>/ticker gives {"price": "…", …}; an unknown product answers 404
// {"message":"NotFound"}. Closes are TFakePublicPrices's with USD for USDT ("BTC-USD" closes as
// "BTCUSDT"), so that both markets price alike.
class TFakeProductCandles {
  public:
    TFakeProductCandles();
    QString BaseURL() const { return Server.BaseURL(); }

    // Listed products and the UTC day their candles begin.
    std::map<std::string, std::int64_t> Listed;
    static double Close(const std::string& Product, std::int64_t Day);
    std::function<double(const std::string& Product, std::int64_t Day)> CloseOf = &TFakeProductCandles::Close;
    // Where the documentation leaves room: the order of a page, and a candle before the start.
    bool NewestFirst = true;
    bool OneBeforeStart = false;
    // Asked before every request: a reply here is given instead (429, 451, 503 …).
    std::function<std::optional<TFakeReply>(const TRecordedRequest&)> Fault;
    int CandleRequests() const { return fCandles; }

    TFakeHttpServer Server;

  private:
    std::atomic<int> fCandles{0};
};
