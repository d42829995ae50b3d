#pragma once

#include "market/HistoCache.h"
#include "market/HistoPriceStore.h"
#include "market/PaidPriceService.h"
#include "market/PriceSource.h"
#include "market/ReferenceRates.h"
#include "market/SourceOrder.h"
#include "net/RESTConnection.h"
#include "util/DateConversion.h"
#include "util/Extended.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class TLogger;
class TBackgroundWork;

using TResAr = std::vector<TExtended>;
// UTC day numbers per symbol.
using TDaysBySymbol = std::map<QString, std::set<std::int64_t>>;

enum THistoKind { hkMinute = 0, hkHour = 1, hkDay = 2 };

// Where prices come from: the key-less public data sets, or the price service (which needs a key).
enum class TPriceSourceKind { Public, PaidService };

// Every price the program uses comes through here: current prices, prices at a past moment and series
// of closes. It alone decides which source to ask (the paid service, or the key-less markets in order
// with the reference rates), and it alone keeps what they answered, for the run and in the price store.
// The sources only answer requests.
//
// Without a key, a coin's price in a FIAT currency on a UTC day follows fixed steps: money converts by
// the reference rates; else the coin's pair with the FIAT currency, else its pair with the market's
// dollar quote times the USD rate, else its pair with BTC times BTC's price; else none. A market request
// that failed is not asked again in the run, so the number of requests stays bounded whatever the
// services answer. Failures are logged and give zero prices; nothing is thrown to the caller.
//
// As a price source itself it answers current prices and prices of moments, which is how a report asks.
class TPriceService : public TPriceSource {
  public:
    TPriceService(TLogger& Logger, TBackgroundWork& Work);
    ~TPriceService() override;

    // Sent as "authorization: Apikey <key>" with every request when set.
    void SetAPIKey(const QString& Key);
    QString APIKey() const;
    // Switching forgets the prices of this run: one source's price never answers for the other.
    void SetSource(TPriceSourceKind Source);
    TPriceSourceKind Source() const { return fSource.load(); }

    void PreparePriceRequest(TRESTConnection& C, const QString& Resource) const;
    // Any thread.
    void GetCurrentPrices(TRESTConnection& C, const QString& Sym, TExtended& PriceFIAT, TExtended& PriceBTC);
    // User-interface thread only: uses the historical cache, then the price store, and spaces requests
    // 70 ms apart. 0 when no price could be had, and then Cause (when given) says why in a few words.
    TExtended GetHistoPrice(TRESTConnection& C, const QString& Sym, TDateTime Date, std::int64_t TimestampMs,
                            QString* Cause = nullptr);
    // Without a key: the daily close of Sym in Fiat on the UTC day (days since 1970-01-01), today's
    // current price; 0 when none, and then Cause (when given) says why ("market data: HTTP 451").
    TExtended DailyClose(TRESTConnection& C, const QString& Sym, const QString& Fiat, std::int64_t Day,
                         QString* Cause = nullptr);

    // Keeps historical prices in this file across runs (opened on first use).
    void UseStore(const QString& FileName);
    THistoPriceStore* Store() const { return fStore.get(); }
    // The days of Needed whose daily close in the FIAT currency is not stored and can be (closed days of
    // symbols other than the FIAT currency). Empty without a store.
    TDaysBySymbol MissingDailyCloses(const TDaysBySymbol& Needed);
    // Fetches the daily closes of these days into the store, per symbol with as few series requests as
    // the service allows, spaced like GetHistoPrice's. Progress gets the count of days done after each
    // request. One thread at a time, and not while GetHistoPrice runs. Returns the requests made.
    int PrefetchDailyCloses(TRESTConnection& C, const TDaysBySymbol& Days,
                            const std::function<void(int DaysDone)>& Progress);
    // With the public sources: looks every day of Days up once, so that a report pass after it finds
    // them fetched. Progress gets the count of days done. One thread at a time, and not while
    // GetHistoPrice runs.
    void PrefetchPublicCloses(TRESTConnection& C, const TDaysBySymbol& Days,
                              const std::function<void(int DaysDone)>& Progress);
    // Any thread. Closes oldest first; zero closes are left out.
    int GetHistoSeries(TRESTConnection& C, const QString& Sym, TResAr& Data, int Aggregate, int Limit,
                       int Kind, const QString& ToSym);

    // As a price source: the source in use.
    QString Host() const override;
    // Quotes: the FIAT currency and "BTC".
    TPriceAnswer CurrentPrices(TRESTConnection& C, const QString& Base, const QStringList& Quotes) override;
    // Quote: the FIAT currency. User-interface thread only, like GetHistoPrice.
    TPriceAnswer MomentPrice(TRESTConnection& C, const QString& Base, const QString& Quote,
                             std::int64_t Seconds) override;

    // A current price the paid service could not give, in words: handed to the user-interface thread,
    // where the exchange update's error list takes it when set; else it is logged as an error.
    std::function<void(const QString& Text)> ServiceError;

    THistoCache HistoFiatValues;
    std::uint32_t LastHistoCheck = 0;
    // Millisecond tick counter and sleep, replaceable so that tests check spacing without waiting.
    std::function<std::uint32_t()> TickCount;
    std::function<void(int Ms)> Sleep;
    // The clock (ms since 1970, UTC), replaceable so that tests can move it. When the UTC day changes,
    // what the public sources answered for the run is asked anew: it ends the day before.
    std::function<std::int64_t()> NowMs;

  private:
    using TCloses = std::map<std::int64_t, TExtended>; // open time (ms) or day -> close

    // The paid service.
    void WaitForHistoSlot();
    void LogStoreTrouble();
    // The price service refused a request for want of a key: said once per run, in words.
    void CheckKeyRefused(const TPriceAnswer& A);
    // The paid service refused us as a whole (no key, a blocked region): not asked again in the run.
    bool ServiceRefused(const TPriceAnswer& A);
    TExtended PaidHistoPrice(TRESTConnection& C, const QString& Sym, const QString& Fiat, TDateTime Date,
                             std::int64_t Seconds, QString* Cause);
    bool UsesPublicSource() const { return fSource.load() == TPriceSourceKind::Public; }
    void RenewOnNewDay();

    // The key-less markets and the reference rates (MarketPrices.cpp).
    std::int64_t Today() const;
    // What the run knows of the pair's listing: learnt from the answers, and from the store for pairs
    // found unlisted in the last month.
    std::optional<bool> PairListed(const QString& Pair);
    void LearnListed(const QString& Pair, bool Listed);
    // A market request that failed, remembered by pair and what was asked, so it is not repeated.
    bool FailedBefore(const QString& Request);
    void RememberFailure(const QString& Request, const QString& Pair, const TPriceAnswer& A);
    // Takes in what M answered for the pair: true when it holds closes or a price; an unlisted pair and a
    // failed request (remembered under Request) give false.
    bool TakeAnswer(TPriceSource& M, const QString& Pair, const QString& Request, const TPriceAnswer& A);
    // Every daily close of Base in Quote on M up to yesterday, kept for the run and in the store.
    void FetchDailyCloses(TRESTConnection& C, TPriceSource& M, const QString& Base, const QString& Quote);
    // Candles of the pair ending now: Count of them at most, by open time in ms; empty when unlisted.
    TCloses PairCandles(TRESTConnection& C, TPriceSource& M, const QString& Base, const QString& Quote,
                        int Kind, int Count);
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
    // Quote "$" stands for M's dollar quote.
    static QString QuoteOn(const TPriceSource& M, const QString& Quote);
    TExtended DailyCloseByRule(TRESTConnection& C, const QString& Sym, const QString& Fiat, std::int64_t Day);
    // Why the look-up of Sym in Fiat found nothing: the first failure met on its way.
    QString MissCause(const QString& Sym, const QString& Fiat);
    std::vector<TExtended> PublicSeries(TRESTConnection& C, const QString& Sym, const QString& ToSym,
                                        int Kind, int Aggregate, int Limit);
    // Forgets what this run fetched from the public sources and which requests failed; a host that
    // refused us stays refused.
    void RenewPublic();
    void LogOnce(const QString& Text);
    // What the store holds under Key, and then what Fetch adds from the day after its last one; the
    // added closed days go to the store.
    TCloses StoredThenFetched(const QString& Key, const QString& Name,
                              const std::function<void(std::int64_t FromDay, TCloses& Rows)>& Fetch);

    TLogger& fLogger;
    TBackgroundWork& fWork;
    mutable QMutex fKeyMutex;
    QString fAPIKey;
    std::unique_ptr<THistoPriceStore> fStore;
    QString fStoreTroubleLogged;
    std::atomic<TPriceSourceKind> fSource{TPriceSourceKind::PaidService};
    std::atomic<bool> fKeyRefusalSaid{false};
    std::atomic<int> fServiceRefusal{0}; // the status the paid service refused us with
    std::atomic<std::int64_t> fDay{-1};  // the UTC day the run's prices were fetched on

    TPaidPriceService fPaid;
    TSourceOrder fMarkets;
    TReferenceRates fReferenceRates;
    // What the key-less sources answered in this run, and which requests failed.
    std::recursive_mutex fMutex;
    bool fRatesRefused = false; // the reference rates' host refused us for the run
    QString fRatesRefusedCause;
    std::map<QString, bool> fListed;
    std::map<QString, TCloses> fDaily;                              // pair -> day -> close
    std::map<QString, std::pair<std::int64_t, TExtended>> fTickers; // pair -> (when, current price)
    std::set<QString> fFailed;             // market and rate requests that failed in this run
    std::map<QString, QString> fPairCause; // pair or "rates:<cur>" -> why it gave nothing
    std::map<QString, TCloses> fRates;     // by currency: day -> units per EUR
    std::set<QString> fLogged;
};
