/*
 * Gives the program current prices, prices of past moments and series of closes, taken either from
 * the paid service or from key-less public markets tried in turn. Past FIAT prices pass through
 * layers: the run's cache HistoFiatValues, an optional on-disk store, then a paced request. A
 * refusal by the paid service is remembered, so later look-ups stop asking until a new key is set.
 * The UTC day is tracked so public data is renewed once a day passes. Clock, sleep and time of day
 * come through replaceable function members.
 */
#include "market/PriceService.h"

#include "core/TradeData.h"
#include "market/KlinesMarket.h"
#include "market/ProductCandlesMarket.h"
#include "net/ServiceURLs.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace {

// Close times are divided by this to give the UTC day number.
constexpr std::int64_t kDayMs = 86400000;
const QString kBtc = QStringLiteral("BTC");

// First to last: the second is asked where the first refuses us or fails.
std::vector<std::unique_ptr<TPriceSource>> KeyLessMarkets() {
    std::vector<std::unique_ptr<TPriceSource>> Markets;
    Markets.push_back(std::make_unique<TKlinesMarket>());
    Markets.push_back(std::make_unique<TProductCandlesMarket>());
    return Markets;
}

} // namespace

// The paid service reads the key through APIKey on each request, so SetAPIKey applies to the next
// one.
TPriceService::TPriceService(TLogger& Logger, TBackgroundWork& Work)
    : fLogger(Logger), fWork(Work), fPaid([this] { return APIKey(); }), fMarkets(Logger, KeyLessMarkets()) {
    // One timer for the process, started on first construction; TickCount counts from then and, as
    // a uint32 of milliseconds, wraps after about 49 days.
    static const QElapsedTimer Since = [] {
        QElapsedTimer T;
        T.start();
        return T;
    }();
    TickCount = [] { return static_cast<std::uint32_t>(Since.elapsed()); };
    Sleep = [](int Ms) { QThread::msleep(static_cast<unsigned long>(Ms)); };
    NowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

TPriceService::~TPriceService() = default;

void TPriceService::RenewOnNewDay() {
    // exchange records today and returns the previous day; only a change from a recorded,
    // non-negative day renews public data, once per change even across threads.
    const std::int64_t Day = THistoPriceStore::UtcDay(NowMs() / 1000);
    const std::int64_t Before = fDay.exchange(Day);
    if (Before >= 0 && Before != Day)
        RenewPublic();
}

bool TPriceService::ServiceRefused(const TPriceAnswer& A) {
    if (A.Outcome == TPriceAnswer::TOutcome::Refused) {
        int None = 0;
        // Only the first refusal's status is kept, because the exchange from 0 fails once a status
        // is stored; the result reports any refusal, this one or an earlier one.
        fServiceRefusal.compare_exchange_strong(None, A.Status);
    }
    return fServiceRefusal.load() != 0;
}

void TPriceService::SetAPIKey(const QString& Key) {
    QMutexLocker Lock(&fKeyMutex);
    fAPIKey = Key;
    // A new key (or address) may be let in where the last was refused.
    fServiceRefusal = 0;
}

QString TPriceService::APIKey() const {
    QMutexLocker Lock(&fKeyMutex);
    return fAPIKey;
}

void TPriceService::SetSource(TPriceSourceKind Source) {
    // Switching source drops the run's cached FIAT prices; setting the same source keeps them.
    if (fSource.exchange(Source) != Source)
        HistoFiatValues.Clear();
}

QString TPriceService::Host() const {
    if (!UsesPublicSource())
        return fPaid.Host();
    const TPriceSource* Market = fMarkets.Active();
    return Market ? Market->Host() : QString();
}

void TPriceService::CheckKeyRefused(const TPriceAnswer& A) {
    // exchange(true) lets only the first 401 be told; later ones stay silent.
    if (A.Status != 401 || fKeyRefusalSaid.exchange(true))
        return;
    const QString Text = QStringLiteral("The price service refused the request: it needs a subscription key. "
                                        "Choose the public source or enter a key.");
    fLogger.Log(Text, true); // an error is shown as a desktop notification too
}

void TPriceService::PreparePriceRequest(TRESTConnection& C, const QString& Resource) const {
    C.BaseURL = ServiceURLs().PriceService;
    C.Resource = Resource;
    C.ClearParams();
}

TPriceAnswer TPriceService::CurrentPrices(TRESTConnection& C, const QString& Base,
                                          const QStringList& Quotes) {
    RenewOnNewDay();
    // The public path asks one quote at a time and reports Answered even when nothing was found,
    // logging that once.
    if (UsesPublicSource()) {
        TPriceAnswer A;
        A.Outcome = TPriceAnswer::TOutcome::Answered;
        for (const QString& Quote : Quotes)
            if (const TExtended Price = CurrentIn(C, Base, Quote); Price > 0)
                A.Prices[Quote] = Price;
        if (A.Prices.empty() && !Quotes.isEmpty())
            LogOnce(QStringLiteral("No results for %1 - %2").arg(Base, Quotes.first()));
        return A;
    }
    TPriceAnswer A = fPaid.CurrentPrices(C, Base, Quotes);
    CheckKeyRefused(A);
    // A broken answer goes to ServiceError on the UI thread if one is set, else it is logged; a
    // plain failure is logged as an error and shown as a notification.
    if (A.Broke) {
        const QString Message = A.Detail;
        fWork.RunOnUiThread([&] {
            if (ServiceError)
                ServiceError(Message);
            else
                fLogger.Log(QStringLiteral("ERROR: ") + Message, false);
        });
    } else if (A.Outcome == TPriceAnswer::TOutcome::Failed) {
        fLogger.Log(A.Detail, true);
    }
    return A;
}

void TPriceService::GetCurrentPrices(TRESTConnection& C, const QString& Sym, TExtended& PriceFIAT,
                                     TExtended& PriceBTC) {
    const QString Fiat = FIATCurrency();
    const TPriceAnswer A = CurrentPrices(C, Sym, {Fiat, kBtc});
    PriceFIAT = A.PriceIn(Fiat);
    PriceBTC = A.PriceIn(kBtc);
}

void TPriceService::WaitForHistoSlot() {
    // Keeps at least 70 ms between history requests: 30 ms after the last one it sleeps 40 ms.
    // Unsigned subtraction stays right across the counter's wrap.
    const std::uint32_t Elapsed = TickCount() - LastHistoCheck;
    if (Elapsed < 70)
        Sleep(static_cast<int>(70 - Elapsed));
    // The tick is read after the sleep, so the next gap counts from this request.
    LastHistoCheck = TickCount();
}

void TPriceService::UseStore(const QString& FileName) {
    // Replaces any earlier store; without one, paid look-ups skip the disk layer.
    fStore = std::make_unique<THistoPriceStore>(FileName);
}

void TPriceService::LogStoreTrouble() {
    if (!fStore)
        return;
    const QString Trouble = fStore->LastError();
    // Each distinct error is logged once; the same text repeated stays quiet.
    if (Trouble.isEmpty() || Trouble == fStoreTroubleLogged)
        return;
    fStoreTroubleLogged = Trouble;
    fLogger.Log(QStringLiteral("Price store: ") + Trouble, false);
}

TPriceAnswer TPriceService::MomentPrice(TRESTConnection& C, const QString& Base, const QString& Quote,
                                        std::int64_t Seconds) {
    // The run's cache and the store hold prices in the FIAT currency only.
    if (Quote != FIATCurrency())
        return Base == Quote ? PriceAnswer(Quote, 1) : NotOffered();
    // The run's cache is keyed by the moment: its UTC date-time serves as well as the local one, without
    // a time-zone look-up for every entry of a report.
    QString Cause;
    // Seconds become milliseconds here and GetHistoPrice divides them back; Cause carries the
    // reason for a missing price into the answer.
    return PriceAnswer(Quote, GetHistoPrice(C, Base, UnixSecondsToDateTime(Seconds), Seconds * 1000, &Cause),
                       Cause);
}

TExtended TPriceService::GetHistoPrice(TRESTConnection& C, const QString& Sym, TDateTime Date,
                                       std::int64_t TimestampMs, QString* Cause) {
    const QString Fiat = FIATCurrency();
    // The FIAT currency is worth 1 in itself and is never looked up.
    if (Sym == Fiat)
        return 1;
    // Only a positive cached value counts, so a cached zero is asked for again.
    if (const TExtended Cached = HistoFiatValues.Get(Fiat, Sym, Date); Cached > 0)
        return Cached;
    RenewOnNewDay();
    const std::int64_t Seconds = TimestampMs / 1000;
    // The paid path prices the exact moment; the public one uses the daily close.
    if (!UsesPublicSource())
        return PaidHistoPrice(C, Sym, Fiat, Date, Seconds, Cause);
    // A moment's price is the daily close of its UTC day.
    const std::int64_t Day = THistoPriceStore::UtcDay(Seconds);
    const TExtended Close = DailyClose(C, Sym, Fiat, Day, Cause);
    // Today's price still moves: only closed days are kept for the run.
    if (Close > 0 && Day < THistoPriceStore::UtcDay(NowMs() / 1000))
        HistoFiatValues.Store(Fiat, Sym, Close, Date);
    return Close;
}

TExtended TPriceService::PaidHistoPrice(TRESTConnection& C, const QString& Sym, const QString& Fiat,
                                        TDateTime Date, std::int64_t Seconds, QString* Cause) {
    // The store is tried first, and its trouble is logged whether or not it had the price.
    if (fStore) {
        const TExtended Stored = fStore->Lookup(Fiat, Sym, Seconds);
        LogStoreTrouble();
        if (Stored > 0)
            return Stored;
    }
    const auto Missed = [&](const QString& Why) {
        if (Cause)
            *Cause = QStringLiteral("price service: ") + Why;
        return TExtended(0);
    };
    // After any refusal no request is sent: each look-up fails at once with the remembered status,
    // such as "price service: HTTP 401".
    if (const int Refusal = fServiceRefusal.load())
        return Missed(QStringLiteral("HTTP %1").arg(Refusal));
    WaitForHistoSlot();
    const TPriceAnswer A = fPaid.MomentPrice(C, Sym, Fiat, Seconds);
    CheckKeyRefused(A);
    // The refusal is recorded before the result is judged, so the next call stops at the check
    // above.
    ServiceRefused(A);
    if (!A.Ok()) {
        fLogger.Log(QStringLiteral("ERROR: History price -> ") + A.Detail, false);
        return Missed(A.Cause);
    }
    const TExtended Result = A.PriceIn(Fiat);
    // The run's cache takes the result even when it is zero; the store takes only a positive one.
    HistoFiatValues.Store(Fiat, Sym, Result, Date);
    if (fStore && Result > 0) {
        fStore->StoreMomentPrice(Fiat, Sym, Seconds, Result);
        LogStoreTrouble();
    }
    return Result;
}

namespace {

// The closes of an answer by UTC day.
std::vector<std::pair<std::int64_t, TExtended>> ClosesByDay(const TPriceAnswer& A) {
    std::vector<std::pair<std::int64_t, TExtended>> Days;
    // Integer division gives the UTC day: 86399999 ms is day 0 and 86400000 ms is day 1.
    for (const auto& [Ms, Close] : A.Closes)
        Days.emplace_back(Ms / kDayMs, Close);
    return Days;
}

} // namespace

int TPriceService::GetHistoSeries(TRESTConnection& C, const QString& Sym, TResAr& Data, int Aggregate,
                                  int Limit, int Kind, const QString& ToSym) {
    Data.clear();
    if (Sym == ToSym) {
        // A symbol priced in itself is 1 at each of Limit + 1 points, as many as the paid path
        // asks for; a negative Limit gives none.
        Data.assign(static_cast<size_t>(std::max(Limit + 1, 0)), 1);
        return static_cast<int>(Data.size());
    }
    RenewOnNewDay();
    if (UsesPublicSource()) {
        Data = PublicSeries(C, Sym, ToSym, Kind, Aggregate, Limit);
        return static_cast<int>(Data.size());
    }
    // The series is asked for up to now, with no start and Limit + 1 points; a Kind outside 0..2
    // is clamped.
    const TPriceAnswer A = fPaid.Candles(C, Sym, ToSym, static_cast<TCandleKind>(std::clamp(Kind, 0, 2)), -1,
                                         -1, Limit + 1, Aggregate);
    CheckKeyRefused(A);
    if (A.Broke)
        fLogger.Log(QStringLiteral("ERROR: ") + A.Detail, false);
    for (const auto& Point : A.Closes)
        Data.push_back(Point.second);
    if (Data.empty())
        fLogger.Log(
            QStringLiteral("No results for %1 - %2").arg(TPaidPriceService::ServiceSymbol(Sym), ToSym),
            false);
    // Daily closes in the FIAT currency are what reports look up: keep them.
    if (fStore && Kind == hkDay && Aggregate <= 1 && ToSym == FIATCurrency())
        fStore->StoreDailyCloses(ToSym, Sym, ClosesByDay(A));
    return static_cast<int>(Data.size());
}

TDaysBySymbol TPriceService::MissingDailyCloses(const TDaysBySymbol& Needed) {
    TDaysBySymbol Missing;
    // The public source fetches a pair's whole daily history with a few requests when first asked.
    if (!fStore || UsesPublicSource())
        return Missing;
    const QString Fiat = FIATCurrency();
    // Only days before the store's today can be missing, since the closes of later days can still
    // change.
    const std::int64_t Today = fStore->Today();
    for (const auto& [Sym, Days] : Needed) {
        // The FIAT currency needs no price, and an empty symbol cannot be asked for.
        if (Sym == Fiat || Sym.isEmpty())
            continue;
        for (const std::int64_t Day : Days)
            if (Day < Today && !fStore->HasDailyClose(Fiat, Sym, Day))
                Missing[Sym].insert(Day);
    }
    LogStoreTrouble();
    return Missing;
}

int TPriceService::PrefetchDailyCloses(TRESTConnection& C, const TDaysBySymbol& Days,
                                       const std::function<void(int DaysDone)>& Progress) {
    // The service answers at most this many days before the one asked for.
    const std::int64_t MaxDays = fPaid.MaxCandles() - 1;
    if (!fStore)
        return 0;
    const QString Fiat = FIATCurrency();
    int Requests = 0;
    int Done = 0;
    for (const auto& [Sym, DaySet] : Days) {
        std::vector<std::int64_t> Left(DaySet.begin(), DaySet.end());
        // Newest first: one request covers its day and up to MaxDays before it.
        while (!Left.empty() && !C.IsCancelled()) {
            const std::int64_t Last = Left.back();
            // One request reaches from the newest day left back toward the oldest, at most
            // MaxDays. With days 100, 150 and 3000 and MaxDays 2000, the first round takes Limit
            // 2000 and covers 1000..3000, removing 3000; the second round takes Limit 50 for
            // 100..150.
            const std::int64_t Limit = std::clamp<std::int64_t>(Last - Left.front(), 1, MaxDays);
            WaitForHistoSlot();
            ++Requests;
            const TPriceAnswer A =
                fPaid.Candles(C, Sym, Fiat, ckDay, -1, (Last + 1) * kDayMs - 1, static_cast<int>(Limit) + 1);
            CheckKeyRefused(A);
            // An empty answer is logged but not retried; the loop still moves past its days.
            if (A.Closes.empty())
                fLogger.Log(QStringLiteral("ERROR: Daily prices -> ") + A.Detail, false);
            fStore->StoreDailyCloses(Fiat, Sym, ClosesByDay(A));
            LogStoreTrouble();
            // Days the answer left out are asked for one by one later, as without the store.
            const auto Covered = std::lower_bound(Left.begin(), Left.end(), Last - Limit);
            Done += static_cast<int>(Left.end() - Covered);
            Left.erase(Covered, Left.end());
            if (Progress)
                Progress(Done);
        }
    }
    // The return counts the requests sent, not the days stored.
    return Requests;
}

void TPriceService::PrefetchPublicCloses(TRESTConnection& C, const TDaysBySymbol& Days,
                                         const std::function<void(int DaysDone)>& Progress) {
    RenewOnNewDay();
    const QString Fiat = FIATCurrency();
    int Done = 0;
    for (const auto& [Sym, DaySet] : Days) {
        for (const std::int64_t Day : DaySet) {
            // Cancelling returns at once, with no final progress call.
            if (C.IsCancelled())
                return;
            // The FIAT currency and empty symbols are skipped but still counted in the progress.
            if (Sym != Fiat && !Sym.isEmpty())
                DailyClose(C, Sym, Fiat, Day);
            if (Progress)
                Progress(++Done);
        }
    }
}
