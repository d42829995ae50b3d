#pragma once

#include "net/RESTConnection.h"
#include "util/Extended.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// What a price source answered to one request.
struct TPriceAnswer {
    enum class TOutcome {
        Answered, // Closes (or Prices) hold what the source has; may be empty for a quiet range
        Unlisted, // the source does not list the pair, or does not offer what was asked
        Failed,   // this request failed: no connection, a server error, an answer not understood
        Refused,  // the host refuses us as a whole (blocked region, banned address, access denied)
    };
    TOutcome Outcome = TOutcome::Failed;
    std::map<std::int64_t, TExtended> Closes; // candle open time (ms) -> close, positive closes only
    std::map<QString, TExtended> Prices;      // quote -> current price or price of the moment asked
    int Status = 0;                           // the HTTP status, 0 when none came
    QString Cause;                            // "HTTP 451", "HTTP 503", the transport's words …
    QString Detail;                           // the transport's words or the answer's body, for the log
    bool Broke = false; // the request broke off (no connection, an error status): Detail holds the words

    bool Ok() const { return Outcome == TOutcome::Answered; }
    // The price in Quote; 0 when none came.
    TExtended PriceIn(const QString& Quote) const {
        const auto It = Prices.find(Quote);
        return It == Prices.end() ? 0 : It->second;
    }
};

// Candle widths: a minute, an hour, a day.
enum TCandleKind { ckMinute = 0, ckHour = 1, ckDay = 2 };

// One place prices come from: the paid price service, a key-less market, the central bank's reference
// rates (daily closes of EUR in other money), or the price service itself, which asks the others. A
// source only answers requests: it keeps nothing of what it answered and never decides which source to
// ask. What a source does not offer it answers as Unlisted.
class TPriceSource {
  public:
    virtual ~TPriceSource() = default;
    // "host:port" of the address in use, for messages.
    virtual QString Host() const = 0;
    // How this source names Base in Quote: in messages, and as the key of what it answered.
    virtual QString PairName(const QString& Base, const QString& Quote) const { return Base + u'/' + Quote; }
    // The quote that stands for the US dollar here.
    virtual QString DollarQuote() const { return QStringLiteral("USD"); }
    // The first UTC day (days since 1970) its daily candles may reach back to.
    virtual std::int64_t FirstDay() const { return 0; }
    // The most candles one request may ask for.
    virtual int MaxCandles() const { return 1; }
    // Whether Candles joins Aggregate candles into one; a source that does not answers Aggregate 1 only.
    virtual bool JoinsCandles() const { return false; }
    // Candles of Base in Quote whose open time lies in [StartMs, EndMs], at most Limit of them
    // (Limit ≤ MaxCandles()), each joining Aggregate candles of the kind. StartMs < 0: the newest Limit
    // candles up to EndMs; EndMs < 0: up to now.
    virtual TPriceAnswer Candles(TRESTConnection& C, const QString& Base, const QString& Quote,
                                 TCandleKind Kind, std::int64_t StartMs, std::int64_t EndMs, int Limit,
                                 int Aggregate = 1);
    // The current price of Base in each of Quotes (Prices by quote); a quote without one is left out.
    virtual TPriceAnswer CurrentPrices(TRESTConnection& C, const QString& Base, const QStringList& Quotes);
    // The price of Base in Quote at a moment (Unix seconds), Prices[Quote].
    virtual TPriceAnswer MomentPrice(TRESTConnection& C, const QString& Base, const QString& Quote,
                                     std::int64_t Seconds);
};

// The answer of a source asked for what it does not offer.
TPriceAnswer NotOffered();
// An answer of one price in Quote; a price of 0 or less is no price, Failed with Cause.
TPriceAnswer PriceAnswer(const QString& Quote, TExtended Price, const QString& Cause = QString());

// Sends C's request and classifies what came back: Answered for a 2xx status (Json holds the body when
// it is JSON), Refused for 403, 418 and 451, else Failed with the status or the transport's words.
TPriceAnswer SendPriceRequest(TRESTConnection& C, std::optional<TJson>& Json);

// Asks One for each quote in turn, one request each: the prices together, or the first answer that was not
// Answered with the prices had before it.
TPriceAnswer AskEachQuote(const QStringList& Quotes, const std::function<TPriceAnswer(const QString&)>& One);

// A number of an answer, sent as a JSON number or as a text; 0 when neither.
TExtended PriceNumber(const TJson& V);
// The closes of a candles answer that is an array of [open time, …, close at CloseAt, …] rows, keyed by
// OpenMs(open time) and kept when Keep(open ms) holds; Failed with the answer's summary when the answer
// is not an array.
void ReadCandles(const TRESTConnection& C, const std::optional<TJson>& Json, int CloseAt,
                 const std::function<std::int64_t(const TJson& Time)>& OpenMs,
                 const std::function<bool(std::int64_t OpenMs)>& Keep, TPriceAnswer& A);
// The "price" member of a ticker's answer as Prices[Quote]; Failed with the answer's summary when there
// is none.
void ReadTickerPrice(const TRESTConnection& C, const std::optional<TJson>& Json, const QString& Quote,
                     TPriceAnswer& A);
