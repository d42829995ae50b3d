#pragma once

#include "market/HistoCache.h"
#include "market/HistoPriceStore.h"
#include "market/PublicPrices.h"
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

// The public price service: current prices, prices at a past moment and series of closes.
// Failures are logged and give zero prices; nothing is thrown to the caller.
class TPriceService {
  public:
    TPriceService(TLogger& Logger, TBackgroundWork& Work);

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

    THistoCache HistoFiatValues;
    std::uint32_t LastHistoCheck = 0;
    // Millisecond tick counter and sleep, replaceable so that tests check spacing without waiting.
    std::function<std::uint32_t()> TickCount;
    std::function<void(int Ms)> Sleep;
    // The clock (ms since 1970, UTC), replaceable so that tests can move it. When the UTC day changes,
    // what the public sources fetched for the run is fetched anew: it ends the day before.
    std::function<std::int64_t()> NowMs;

    static QString ServiceSymbol(const QString& Sym);

  private:
    void AddAuthorization(TRESTConnection& C) const;
    void WaitForHistoSlot();
    // One request for a series of closes; ToTs 0 for the newest.
    std::optional<TJson> RequestSeries(TRESTConnection& C, int Kind, const QString& Sent,
                                       const QString& ToSym, int Limit, int Aggregate, std::int64_t ToTs);
    void LogStoreTrouble();
    // The price service refused a request for want of a key: said once per run, in words.
    void CheckKeyRefused(const TRESTConnection& C);
    bool UsesPublicSource() const { return fSource.load() == TPriceSourceKind::Public; }
    void RenewOnNewDay();
    // The paid service refused us as a whole (no key, a blocked region): not asked again in the run.
    bool ServiceRefused(const TRESTConnection& C);

    TLogger& fLogger;
    TBackgroundWork& fWork;
    mutable QMutex fKeyMutex;
    QString fAPIKey;
    std::unique_ptr<THistoPriceStore> fStore;
    QString fStoreTroubleLogged;
    std::atomic<TPriceSourceKind> fSource{TPriceSourceKind::PaidService};
    std::unique_ptr<TPublicPrices> fPublic;
    std::atomic<bool> fKeyRefusalSaid{false};
    std::atomic<int> fServiceRefusal{0}; // the status the paid service refused us with
    std::atomic<std::int64_t> fDay{-1};  // the UTC day the run's prices were fetched on
};
