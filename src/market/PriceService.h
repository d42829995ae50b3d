#pragma once

#include "exchanges/RESTConnection.h"
#include "market/HistoCache.h"
#include "util/DateUtilsEx.h"
#include "util/Extended.h"

#include <QMutex>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TLogger;
class TBackgroundWork;

using TResAr = std::vector<TExtended>;

enum THistoKind { hkMinute = 0, hkHour = 1, hkDay = 2 };

// The public price service: current prices, prices at a past moment and series of closes.
// Failures are logged and give zero prices; nothing is thrown to the caller.
class TPriceService {
  public:
    TPriceService(TLogger& Logger, TBackgroundWork& Work);

    // Sent as "authorization: Apikey <key>" with every request when set.
    void SetAPIKey(const QString& Key);
    QString APIKey() const;

    void PreparePriceRequest(TRESTConnection& C, const QString& Resource) const;
    // Any thread.
    void GetCurrentPrices(TRESTConnection& C, const QString& Sym, TExtended& PriceFIAT, TExtended& PriceBTC);
    // User-interface thread only: uses the historical cache and spaces requests 70 ms apart.
    TExtended GetHistoPrice(TRESTConnection& C, const QString& Sym, TDateTime Date, std::int64_t TimestampMs);
    // Any thread. Closes oldest first; zero closes are left out.
    int GetHistoSeries(TRESTConnection& C, const QString& Sym, TResAr& Data, int Aggregate, int Limit,
                       int Kind, const QString& ToSym);

    THistoCache HistoFiatValues;
    std::uint32_t LastHistoCheck = 0;
    // Millisecond tick counter and sleep, replaceable so that tests check spacing without waiting.
    std::function<std::uint32_t()> TickCount;
    std::function<void(int Ms)> Sleep;

    static QString ServiceSymbol(const QString& Sym);

  private:
    void AddAuthorization(TRESTConnection& C) const;

    TLogger& fLogger;
    TBackgroundWork& fWork;
    mutable QMutex fKeyMutex;
    QString fAPIKey;
};
