#include "market/PriceService.h"

#include "core/TradeData.h"
#include "net/ServiceURLs.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"
#include "util/TextParsing.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace {

// Numbers may come as JSON numbers or as texts; both go through the tolerant parser.
TExtended JsonNumber(const TJson& V) {
    if (V.is_string())
        return ParseFloat(QString::fromStdString(V.get<std::string>()));
    if (V.is_number())
        return ParseFloat(QString::fromStdString(V.dump()));
    return 0;
}

const TJson* Member(const TJson& Object, const QString& Name) {
    if (!Object.is_object())
        return nullptr;
    const auto It = Object.find(Name.toStdString());
    return It == Object.end() ? nullptr : &*It;
}

} // namespace

TPriceService::TPriceService(TLogger& Logger, TBackgroundWork& Work)
    : fLogger(Logger), fWork(Work), fPublic(std::make_unique<TPublicPrices>(Logger)) {
    static const QElapsedTimer Since = [] {
        QElapsedTimer T;
        T.start();
        return T;
    }();
    TickCount = [] { return static_cast<std::uint32_t>(Since.elapsed()); };
    Sleep = [](int Ms) { QThread::msleep(static_cast<unsigned long>(Ms)); };
    NowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    fPublic->NowMs = [this] { return NowMs(); };
}

void TPriceService::RenewOnNewDay() {
    const std::int64_t Day = THistoPriceStore::UtcDay(NowMs() / 1000);
    const std::int64_t Before = fDay.exchange(Day);
    if (Before >= 0 && Before != Day)
        fPublic->Renew();
}

bool TPriceService::ServiceRefused(const TRESTConnection& C) {
    const int Status = C.StatusCode();
    if (Status == 401 || Status == 403 || Status == 418 || Status == 451) {
        int None = 0;
        fServiceRefusal.compare_exchange_strong(None, Status);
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
    if (fSource.exchange(Source) != Source)
        HistoFiatValues.Clear();
}

void TPriceService::CheckKeyRefused(const TRESTConnection& C) {
    if (C.StatusCode() != 401 || fKeyRefusalSaid.exchange(true))
        return;
    const QString Text = QStringLiteral("The price service refused the request: it needs a subscription key. "
                                        "Choose the public source or enter a key.");
    fLogger.Log(Text, true); // an error is shown as a desktop notification too
}

QString TPriceService::ServiceSymbol(const QString& Sym) {
    return Sym == QStringLiteral("IOTA") ? QStringLiteral("IOT") : Sym;
}

void TPriceService::AddAuthorization(TRESTConnection& C) const {
    const QString Key = APIKey();
    if (!Key.isEmpty())
        C.AddParam(QStringLiteral("authorization"), QStringLiteral("Apikey ") + Key, TParamKind::HttpHeader);
}

void TPriceService::PreparePriceRequest(TRESTConnection& C, const QString& Resource) const {
    C.BaseURL = ServiceURLs().PriceService;
    C.Resource = Resource;
    C.ClearParams();
}

void TPriceService::GetCurrentPrices(TRESTConnection& C, const QString& Sym, TExtended& PriceFIAT,
                                     TExtended& PriceBTC) {
    PriceFIAT = 0;
    PriceBTC = 0;
    const QString Fiat = FIATCurrency();
    RenewOnNewDay();
    try {
        if (UsesPublicSource()) {
            fPublic->CurrentPrices(C, Sym, Fiat, PriceFIAT, PriceBTC);
            return;
        }
        C.ClearParams();
        AddAuthorization(C);
        C.AddParam(QStringLiteral("fsym"), ServiceSymbol(Sym));
        C.AddParam(QStringLiteral("tsyms"), Fiat + QStringLiteral(",BTC"));
        const std::optional<TJson> Answer = C.Execute();
        CheckKeyRefused(C);
        if (!Answer) {
            fLogger.Log(C.Content(), true);
            return;
        }
        if (const TJson* V = Member(*Answer, Fiat))
            PriceFIAT = JsonNumber(*V);
        if (const TJson* V = Member(*Answer, QStringLiteral("BTC")))
            PriceBTC = JsonNumber(*V);
    } catch (const std::exception& E) {
        const QString Message = QString::fromUtf8(E.what());
        fWork.RunOnUiThread([&] { fLogger.AddExchangeError(Message); });
    }
}

void TPriceService::WaitForHistoSlot() {
    const std::uint32_t Elapsed = TickCount() - LastHistoCheck;
    if (Elapsed < 70)
        Sleep(static_cast<int>(70 - Elapsed));
    LastHistoCheck = TickCount();
}

void TPriceService::UseStore(const QString& FileName) {
    fPublic->UseStore(nullptr);
    fStore = std::make_unique<THistoPriceStore>(FileName);
    fPublic->UseStore(fStore.get());
}

void TPriceService::LogStoreTrouble() {
    if (!fStore)
        return;
    const QString Trouble = fStore->LastError();
    if (Trouble.isEmpty() || Trouble == fStoreTroubleLogged)
        return;
    fStoreTroubleLogged = Trouble;
    fLogger.Log(QStringLiteral("Price store: ") + Trouble, false);
}

TExtended TPriceService::GetHistoPrice(TRESTConnection& C, const QString& Sym, TDateTime Date,
                                       std::int64_t TimestampMs, QString* Cause) {
    const QString Fiat = FIATCurrency();
    if (Sym == Fiat)
        return 1;
    if (const TExtended Cached = HistoFiatValues.Get(Fiat, Sym, Date); Cached > 0)
        return Cached;
    RenewOnNewDay();
    const std::int64_t Seconds = TimestampMs / 1000;
    if (UsesPublicSource()) {
        // A moment's price is the daily close of its UTC day. The store keeps the price service's
        // prices only: it is not asked here.
        const std::int64_t Day = THistoPriceStore::UtcDay(Seconds);
        const TExtended Close = fPublic->DailyClose(C, Sym, Fiat, Day, Cause);
        // Today's price still moves: only closed days are kept for the run.
        if (Close > 0 && Day < THistoPriceStore::UtcDay(NowMs() / 1000))
            HistoFiatValues.Store(Fiat, Sym, Close, Date);
        return Close;
    }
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
    if (const int Refusal = fServiceRefusal.load())
        return Missed(QStringLiteral("HTTP %1").arg(Refusal));
    WaitForHistoSlot();
    const QString Sent = ServiceSymbol(Sym);
    try {
        C.ClearParams();
        AddAuthorization(C);
        C.AddParam(QStringLiteral("fsym"), Sent);
        C.AddParam(QStringLiteral("tsyms"), Fiat);
        C.AddParam(QStringLiteral("ts"), QString::number(Seconds));
        std::optional<TJson> Answer;
        try {
            Answer = C.Execute();
        } catch (const std::exception&) {
            ServiceRefused(C);
            throw;
        }
        CheckKeyRefused(C);
        ServiceRefused(C);
        const TJson* BySym = Answer ? Member(*Answer, Sent) : nullptr;
        const TJson* Price = BySym ? Member(*BySym, Fiat) : nullptr;
        if (Price) {
            const TExtended Result = JsonNumber(*Price);
            HistoFiatValues.Store(Fiat, Sym, Result, Date);
            if (fStore && Result > 0) {
                fStore->StoreMomentPrice(Fiat, Sym, Seconds, Result);
                LogStoreTrouble();
            }
            return Result;
        }
        fLogger.Log(QStringLiteral("ERROR: History price -> ") + C.Content(), false);
        return Missed(C.StatusCode() >= 300 ? QStringLiteral("HTTP %1").arg(C.StatusCode())
                                            : QStringLiteral("no price for ") + Sym);
    } catch (const std::exception& E) {
        fLogger.Log(QStringLiteral("ERROR: History price -> ") + QString::fromUtf8(E.what()), false);
        return Missed(C.StatusCode() > 0 ? QStringLiteral("HTTP %1").arg(C.StatusCode())
                                         : QString::fromUtf8(E.what()));
    }
}

std::optional<TJson> TPriceService::RequestSeries(TRESTConnection& C, int Kind, const QString& Sent,
                                                  const QString& ToSym, int Limit, int Aggregate,
                                                  std::int64_t ToTs) {
    static const QString Resources[] = {QStringLiteral("data/histominute"), QStringLiteral("data/histohour"),
                                        QStringLiteral("data/histoday")};
    PreparePriceRequest(C, Resources[std::clamp(Kind, 0, 2)]);
    AddAuthorization(C);
    C.AddParam(QStringLiteral("fsym"), Sent);
    C.AddParam(QStringLiteral("tsym"), ToSym);
    C.AddParam(QStringLiteral("e"), QStringLiteral("CCCAGG"));
    C.AddParam(QStringLiteral("limit"), QString::number(Limit));
    if (Aggregate > 1)
        C.AddParam(QStringLiteral("aggregate"), QString::number(Aggregate));
    if (ToTs > 0)
        C.AddParam(QStringLiteral("toTs"), QString::number(ToTs));
    std::optional<TJson> Answer = C.Execute();
    CheckKeyRefused(C);
    return Answer;
}

namespace {

// The positive closes of a series answer, oldest first, with the UTC day of each point.
std::vector<std::pair<std::int64_t, TExtended>> SeriesCloses(const std::optional<TJson>& Answer) {
    std::vector<std::pair<std::int64_t, TExtended>> Closes;
    const TJson* Series = Answer ? Member(*Answer, QStringLiteral("Data")) : nullptr;
    if (!Series || !Series->is_array())
        return Closes;
    for (const TJson& Point : *Series) {
        const TJson* Close = Member(Point, QStringLiteral("close"));
        const TExtended V = Close ? JsonNumber(*Close) : 0;
        if (V <= 0)
            continue;
        const TJson* Time = Member(Point, QStringLiteral("time"));
        const TExtended Seconds = Time ? JsonNumber(*Time) : -1;
        // A point without a sane time still counts for the series; it is only not stored.
        const bool Dated = Seconds >= 0 && Seconds < 1e12L;
        Closes.emplace_back(Dated ? THistoPriceStore::UtcDay(static_cast<std::int64_t>(Seconds)) : -1, V);
    }
    return Closes;
}

void KeepDated(std::vector<std::pair<std::int64_t, TExtended>>& Closes) {
    std::erase_if(Closes, [](const auto& C) { return C.first < 0; });
}

} // namespace

int TPriceService::GetHistoSeries(TRESTConnection& C, const QString& Sym, TResAr& Data, int Aggregate,
                                  int Limit, int Kind, const QString& ToSym) {
    Data.clear();
    if (Sym == ToSym) {
        Data.assign(static_cast<size_t>(std::max(Limit + 1, 0)), 1);
        return static_cast<int>(Data.size());
    }
    RenewOnNewDay();
    if (UsesPublicSource()) {
        try {
            Data = fPublic->Series(C, Sym, ToSym, Kind, Aggregate, Limit);
        } catch (const std::exception& E) {
            fLogger.Log(QStringLiteral("ERROR: ") + QString::fromUtf8(E.what()), false);
        }
        return static_cast<int>(Data.size());
    }
    const QString Sent = ServiceSymbol(Sym);
    try {
        auto Closes = SeriesCloses(RequestSeries(C, Kind, Sent, ToSym, Limit, Aggregate, 0));
        for (const auto& Point : Closes)
            Data.push_back(Point.second);
        if (Data.empty())
            fLogger.Log(QStringLiteral("No results for %1 - %2").arg(Sent, ToSym), false);
        // Daily closes in the FIAT currency are what reports look up: keep them.
        if (fStore && Kind == hkDay && Aggregate <= 1 && ToSym == FIATCurrency()) {
            KeepDated(Closes);
            fStore->StoreDailyCloses(ToSym, Sym, Closes);
        }
    } catch (const std::exception& E) {
        fLogger.Log(QStringLiteral("ERROR: ") + QString::fromUtf8(E.what()), false);
    }
    return static_cast<int>(Data.size());
}

TDaysBySymbol TPriceService::MissingDailyCloses(const TDaysBySymbol& Needed) {
    TDaysBySymbol Missing;
    // The public source fetches a pair's whole daily history with a few requests when first asked.
    if (!fStore || UsesPublicSource())
        return Missing;
    const QString Fiat = FIATCurrency();
    const std::int64_t Today = fStore->Today();
    for (const auto& [Sym, Days] : Needed) {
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
    constexpr std::int64_t kMaxDays = 2000;
    if (!fStore)
        return 0;
    const QString Fiat = FIATCurrency();
    int Requests = 0;
    int Done = 0;
    for (const auto& [Sym, DaySet] : Days) {
        std::vector<std::int64_t> Left(DaySet.begin(), DaySet.end());
        // Newest first: one request covers its day and up to kMaxDays before it.
        while (!Left.empty() && !C.IsCancelled()) {
            const std::int64_t Last = Left.back();
            const std::int64_t Limit = std::clamp<std::int64_t>(Last - Left.front(), 1, kMaxDays);
            WaitForHistoSlot();
            ++Requests;
            try {
                const std::optional<TJson> Answer = RequestSeries(
                    C, hkDay, ServiceSymbol(Sym), Fiat, static_cast<int>(Limit), 1, Last * 86400 + 86399);
                auto Closes = SeriesCloses(Answer);
                KeepDated(Closes);
                if (Closes.empty())
                    fLogger.Log(QStringLiteral("ERROR: Daily prices -> ") + C.Content(), false);
                fStore->StoreDailyCloses(Fiat, Sym, Closes);
                LogStoreTrouble();
            } catch (const std::exception& E) {
                fLogger.Log(QStringLiteral("ERROR: Daily prices -> ") + QString::fromUtf8(E.what()), false);
            }
            // Days the answer left out are asked for one by one later, as without the store.
            const auto Covered = std::lower_bound(Left.begin(), Left.end(), Last - Limit);
            Done += static_cast<int>(Left.end() - Covered);
            Left.erase(Covered, Left.end());
            if (Progress)
                Progress(Done);
        }
    }
    return Requests;
}

void TPriceService::PrefetchPublicCloses(TRESTConnection& C, const TDaysBySymbol& Days,
                                         const std::function<void(int DaysDone)>& Progress) {
    RenewOnNewDay();
    const QString Fiat = FIATCurrency();
    int Done = 0;
    for (const auto& [Sym, DaySet] : Days) {
        for (const std::int64_t Day : DaySet) {
            if (C.IsCancelled())
                return;
            if (Sym != Fiat && !Sym.isEmpty())
                fPublic->DailyClose(C, Sym, Fiat, Day);
            if (Progress)
                Progress(++Done);
        }
    }
}
