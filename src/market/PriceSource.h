#pragma once

#include "net/RESTConnection.h"
#include "util/Extended.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// What a market source answered to one request.
struct TMarketAnswer {
    enum class TOutcome {
        Answered, // Closes (or Price) hold what the market has; may be empty for a quiet range
        Unlisted, // the market does not list the pair
        Failed,   // this request failed: no connection, a server error, an answer not understood
        Refused,  // the host refuses us as a whole (blocked region, banned address, access denied)
    };
    TOutcome Outcome = TOutcome::Failed;
    std::map<std::int64_t, TExtended> Closes; // candle open time (ms) -> close, positive closes only
    TExtended Price = 0;                      // a ticker's last price
    int Status = 0;                           // the HTTP status, 0 when none came
    QString Cause;                            // "HTTP 451", "HTTP 503", the transport's words …

    bool Ok() const { return Outcome == TOutcome::Answered; }
};

// Candle widths: a minute, an hour, a day.
enum TCandleKind { ckMinute = 0, ckHour = 1, ckDay = 2 };

// One key-less market that publishes candles and tickers of coin pairs. A source only answers
// requests: it neither keeps what it was told nor decides which source to ask.
class TMarketSource {
  public:
    virtual ~TMarketSource() = default;
    // "host:port" of the address in use, for messages.
    virtual QString Host() const = 0;
    // How this market names Base in Quote.
    virtual QString PairName(const QString& Base, const QString& Quote) const = 0;
    // The quote that stands for the US dollar here.
    virtual QString DollarQuote() const = 0;
    // The first UTC day (days since 1970) its daily candles may reach back to.
    virtual std::int64_t FirstDay() const = 0;
    // The most candles one request may ask for.
    virtual int MaxCandles() const = 0;
    // Candles whose open time lies in [StartMs, EndMs], at most Limit of them (Limit ≤ MaxCandles()).
    // StartMs < 0: the newest Limit candles up to EndMs; EndMs < 0: up to now.
    virtual TMarketAnswer Candles(TRESTConnection& C, const QString& Pair, TCandleKind Kind,
                                  std::int64_t StartMs, std::int64_t EndMs, int Limit) = 0;
    // The last traded price of the pair.
    virtual TMarketAnswer Ticker(TRESTConnection& C, const QString& Pair) = 0;
};

// Sends C's request and classifies what came back: Answered for a 2xx status (Json holds the body when
// it is JSON), Refused for 403, 418 and 451, else Failed with the status or the transport's words.
TMarketAnswer SendMarketRequest(TRESTConnection& C, std::optional<TJson>& Json);

// A number of an answer, sent as a JSON number or as a text; 0 when neither.
TExtended MarketNumber(const TJson& V);
// The closes of a candles answer that is an array of [open time, …, close at CloseAt, …] rows, keyed by
// OpenMs(open time) and kept when Keep(open ms) holds; Failed with the answer's summary when the answer
// is not an array.
void ReadCandles(const TRESTConnection& C, const std::optional<TJson>& Json, int CloseAt,
                 const std::function<std::int64_t(const TJson& Time)>& OpenMs,
                 const std::function<bool(std::int64_t OpenMs)>& Keep, TMarketAnswer& A);
// The "price" member of a ticker's answer; Failed with the answer's summary when there is none.
void ReadTickerPrice(const TRESTConnection& C, const std::optional<TJson>& Json, TMarketAnswer& A);
