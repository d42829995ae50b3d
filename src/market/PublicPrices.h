#pragma once

#include "exchanges/RESTConnection.h"
#include "util/Extended.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class TLogger;
class THistoPriceStore;

// Prices without a key, from two public data sets: an exchange's market candles (pair closes, current
// tickers) and the central bank's daily reference rates of money against EUR. A coin's price in a FIAT
// currency on a UTC day follows fixed steps: money converts by the rates; else the coin's pair with the
// FIAT currency, else its pair with USDT (taken as USD) times the USD rate, else its pair with BTC times
// BTC's price; else none. What was fetched is kept for the run. Any thread.
class TPublicPrices {
  public:
    explicit TPublicPrices(TLogger& Logger);
    // Keeps pair closes and reference rates across runs in this store (not owned; null: none). They are
    // kept under keys of their own, so they never answer for the price service's prices.
    void UseStore(THistoPriceStore* Store);

    // The daily close of Sym in Fiat on the UTC day (days since 1970-01-01); 0 when none.
    TExtended DailyClose(TRESTConnection& C, const QString& Sym, const QString& Fiat, std::int64_t Day);
    // The current price of Sym in Fiat and in BTC; 0 when none.
    void CurrentPrices(TRESTConnection& C, const QString& Sym, const QString& Fiat, TExtended& PriceFIAT,
                       TExtended& PriceBTC);
    // Limit + 1 closes at most, oldest first, of candles of a minute, an hour or a day (Kind 0, 1, 2):
    // every Aggregate-th from the newest end, in ToSym (a FIAT currency or "BTC"). Empty when none.
    std::vector<TExtended> Series(TRESTConnection& C, const QString& Sym, const QString& ToSym, int Kind,
                                  int Aggregate, int Limit);

    // The market's candles begin in August 2017; nothing before is asked for.
    static constexpr std::int64_t FirstMarketDay = 17379; // 2017-08-01

  private:
    using TCloses = std::map<std::int64_t, TExtended>; // open time (ms) or day -> close
    // Whether the pair is listed: learnt from the answers (an unlisted pair answers code -1121), and
    // from the store for pairs found unlisted in the last month.
    std::optional<bool> PairListed(const QString& Pair);
    // Remembers the answer; an unlisted pair also in the store, for the next runs.
    void LearnListed(const QString& Pair, bool Listed);
    // Every daily close of the pair up to yesterday; empty when the pair is not listed.
    const TCloses& PairDailyCloses(TRESTConnection& C, const QString& Pair);
    // Candles of the pair ending now: Count of them at most, by open time in ms; empty when unlisted.
    TCloses PairCandles(TRESTConnection& C, const QString& Pair, int Kind, int Count);
    // Candle closes of Sym in To (money or "BTC") by the steps above, by open time in ms.
    TCloses SymCandles(TRESTConnection& C, const QString& Sym, const QString& To, int Kind, int Count);
    TExtended CurrentIn(TRESTConnection& C, const QString& Sym, const QString& To);
    std::optional<TJson> GetKlines(TRESTConnection& C, const QString& Pair, const QString& Interval,
                                   std::int64_t StartMs, std::int64_t EndMs, int Limit);
    // Units of Cur per 1 EUR on the day (the latest row of the 7 days up to it); 0 when none.
    TExtended Rate(TRESTConnection& C, const QString& Cur, std::int64_t Day);
    bool IsMoney(const QString& Sym) const;
    // Price of one unit of From in To (both money) on the day; 0 when none.
    TExtended MoneyRatio(TRESTConnection& C, const QString& From, const QString& To, std::int64_t Day);
    TExtended CloseOn(TRESTConnection& C, const QString& Pair, std::int64_t Day);
    TExtended TickerPrice(TRESTConnection& C, const QString& Pair);
    void LogOnce(const QString& Text);
    // Runs Request (which sends C); false when it failed on the way (no connection, a server error).
    bool Send(TRESTConnection& C, const QString& What, const std::function<void()>& Request);

    // What the store holds under Key, and then what the network adds from the day after its last one.
    TCloses StoredThenFetched(const QString& Key, const QString& Name,
                              const std::function<bool(std::int64_t FromDay, TCloses& Rows)>& Fetch);

    TLogger& fLogger;
    std::atomic<THistoPriceStore*> fStore{nullptr};
    std::recursive_mutex fMutex;
    std::map<QString, bool> fListed;
    std::map<QString, TCloses> fDaily;
    std::map<QString, TCloses> fPartial; // stored days of pairs whose newer days could not be fetched
    std::map<QString, TCloses> fRates;   // by currency: day -> units per EUR
    std::set<QString> fLogged;
    std::set<QString> fRefusedHosts; // "host:port" that answered 403, 418 or 451
};
