#pragma once

#include "market/PriceSource.h"
#include "market/ReferenceRates.h"
#include "net/RESTConnection.h"
#include "util/Extended.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class TLogger;
class THistoPriceStore;

// Prices without a key, from two key-less markets (pair closes, current tickers) and the central bank's
// daily reference rates of money against EUR. A coin's price in a FIAT currency on a UTC day follows
// fixed steps: money converts by the rates; else the coin's pair with the FIAT currency, else its pair
// with the market's dollar quote times the USD rate, else its pair with BTC times BTC's price; else none.
//
// The first market is asked until it refuses us as a whole (403, 418, 451) or fails several requests in
// a row; then the second, for the rest of the run, and the user is told once. A request that failed is
// not asked again in the run, so the number of requests stays bounded whatever the services answer.
// What was fetched is kept for the run, until Renew. Any thread.
class TPublicPrices {
  public:
    explicit TPublicPrices(TLogger& Logger);
    ~TPublicPrices();
    // Keeps pair closes and reference rates across runs in this store (not owned; null: none). They are
    // kept under keys of their own, so they never answer for the price service's prices.
    void UseStore(THistoPriceStore* Store);

    // The daily close of Sym in Fiat on the UTC day (days since 1970-01-01), today's current price; 0 when
    // none, and then Cause (when given) says why in a few words ("market data: HTTP 451").
    TExtended DailyClose(TRESTConnection& C, const QString& Sym, const QString& Fiat, std::int64_t Day,
                         QString* Cause = nullptr);
    // The current price of Sym in Fiat and in BTC; 0 when none.
    void CurrentPrices(TRESTConnection& C, const QString& Sym, const QString& Fiat, TExtended& PriceFIAT,
                       TExtended& PriceBTC);
    // Limit + 1 closes at most, oldest first, of candles of a minute, an hour or a day (Kind 0, 1, 2):
    // every Aggregate-th from the newest end, in ToSym (a FIAT currency or "BTC"). Empty when none.
    std::vector<TExtended> Series(TRESTConnection& C, const QString& Sym, const QString& ToSym, int Kind,
                                  int Aggregate, int Limit);

    // Forgets what this run fetched and which requests failed (a new UTC day, a long-running window);
    // a host that refused us stays refused.
    void Renew();

    // The clock, in ms since 1970 (UTC); replaceable for tests.
    std::function<std::int64_t()> NowMs;

    // The first market's candles begin in August 2017; nothing before is asked for there.
    static constexpr std::int64_t FirstMarketDay = 17379; // 2017-08-01

  private:
    using TCloses = std::map<std::int64_t, TExtended>; // open time (ms) or day -> close
    std::int64_t Today() const;
    // The market asked now; null when every market is out of reach in this run.
    TMarketSource* Market();
    // Counts the outcome of a market request: refusals and repeated failures move on to the next market.
    void Account(TMarketSource* M, const TMarketAnswer& A);
    // Whether the pair is listed: learnt from the answers, and from the store for pairs found unlisted
    // in the last month.
    std::optional<bool> PairListed(const QString& Pair);
    void LearnListed(const QString& Pair, bool Listed);
    // A market request that failed, remembered by pair and what was asked, so it is not repeated.
    bool FailedBefore(const QString& Request);
    void RememberFailure(const QString& Request, const QString& Pair, const TMarketAnswer& A);
    // Takes in what M answered for the pair: true when it holds closes or a price; an unlisted pair and a
    // failed request (remembered under Request) give false.
    bool TakeAnswer(TMarketSource& M, const QString& Pair, const QString& Request, const TMarketAnswer& A);
    // Every daily close of the pair up to yesterday, kept for the run; none when the pair is not listed.
    void FetchDailyCloses(TRESTConnection& C, TMarketSource& M, const QString& Pair);
    // Candles of the pair ending now: Count of them at most, by open time in ms; empty when unlisted.
    TCloses PairCandles(TRESTConnection& C, TMarketSource& M, const QString& Pair, int Kind, int Count);
    // Candle closes of Sym in To (money or "BTC") by the steps above, by open time in ms.
    TCloses SymCandles(TRESTConnection& C, const QString& Sym, const QString& To, int Kind, int Count);
    TExtended CurrentIn(TRESTConnection& C, const QString& Sym, const QString& To);
    // Units of Cur per 1 EUR on the day (the latest row of the 7 days up to it); 0 when none.
    TExtended Rate(TRESTConnection& C, const QString& Cur, std::int64_t Day);
    bool IsMoney(const QString& Sym) const;
    // Price of one unit of From in To (both money) on the day; 0 when none.
    TExtended MoneyRatio(TRESTConnection& C, const QString& From, const QString& To, std::int64_t Day);
    TExtended CloseOn(TRESTConnection& C, const QString& Base, const QString& Quote, std::int64_t Day);
    TExtended TickerPrice(TRESTConnection& C, const QString& Base, const QString& Quote);
    // The first market at or after Index that may be asked, with Index moved to it; null when none.
    TMarketSource* MarketFrom(size_t& Index);
    // The pair's name on M; Quote "$" stands for M's dollar quote.
    static QString PairOn(const TMarketSource& M, const QString& Base, const QString& Quote);
    TExtended DailyCloseByRule(TRESTConnection& C, const QString& Sym, const QString& Fiat, std::int64_t Day);
    // Why the look-up of Sym in Fiat found nothing: the first failure met on its way.
    QString MissCause(const QString& Sym, const QString& Fiat);
    void LogOnce(const QString& Text);

    // What the store holds under Key, and then what the network adds from the day after its last one.
    TCloses StoredThenFetched(const QString& Key, const QString& Name,
                              const std::function<bool(std::int64_t FromDay, TCloses& Rows)>& Fetch);

    TLogger& fLogger;
    std::atomic<THistoPriceStore*> fStore{nullptr};
    std::vector<std::unique_ptr<TMarketSource>> fMarkets;
    TReferenceRates fReferenceRates;
    std::recursive_mutex fMutex;
    size_t fActive = 0;         // index of the market asked now; fMarkets.size() when none is left
    std::vector<bool> fRefused; // by market: it refused us for the run
    int fFailuresInRow = 0;     // of the market asked now
    QString fMarketGoneCause;   // why the last market is out of reach
    bool fRatesRefused = false; // the reference rates' host refused us for the run
    QString fRatesRefusedCause;
    std::map<QString, bool> fListed;
    std::map<QString, TCloses> fDaily;
    std::map<QString, std::pair<std::int64_t, TExtended>> fTickers; // pair -> (when, current price)
    std::set<QString> fFailed;             // market and rate requests that failed in this run
    std::map<QString, QString> fPairCause; // pair or "rates:<cur>" -> why it gave nothing
    std::map<QString, TCloses> fRates;     // by currency: day -> units per EUR
    std::set<QString> fLogged;
};
