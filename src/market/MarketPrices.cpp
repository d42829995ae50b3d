// The price service without a key: the steps of the rule over the key-less markets and the reference
// rates, and what the run keeps of their answers.
#include "market/PriceService.h"

#include "runtime/Logger.h"

#include <QStringList>
#include <algorithm>
#include <functional>

namespace {

constexpr std::int64_t kDayMs = 86400000;
// A day without a reference rate (weekends, holidays) takes the latest of this many days before it.
constexpr std::int64_t kRateReachDays = 7;
// The reference rates are fetched from this day on: the second market reaches back to 2015.
constexpr std::int64_t kFirstRateDay = 16436 - kRateReachDays;
// Requests for the newest candles or a ticker that failed are not repeated within this time.
constexpr std::int64_t kRecentFailureMs = 5 * 60 * 1000;
// A current price serves this long before the market is asked again.
constexpr std::int64_t kTickerMs = 60 * 1000;
// Keys of the public data in the price store: never a FIAT code, so they never answer for the price
// service's prices.
const QString kPairKey = QStringLiteral("market:close");
const QString kRateKey = QStringLiteral("ecb:rate");
// Pairs the market does not list, by the day that was learnt; trusted for a month, as pairs get listed.
const QString kUnlistedKey = QStringLiteral("market:unlisted");
constexpr std::int64_t kUnlistedTrustDays = 30;
const QString kUsd = QStringLiteral("USD");
const QString kBtc = QStringLiteral("BTC");
// Stands for whichever quote a market uses for the dollar (USDT on one, USD on another).
const QString kDollar = QStringLiteral("$");

// USDT counts as USD throughout.
QString AsMoney(const QString& Sym) {
    return Sym == QStringLiteral("USDT") ? kUsd : Sym;
}

// The latest row of the days up to Day, no older than a week; 0 when none.
TExtended LatestRate(const std::map<std::int64_t, TExtended>& Rows, std::int64_t Day) {
    auto It = Rows.upper_bound(Day);
    if (It == Rows.begin())
        return 0;
    --It;
    return Day - It->first > kRateReachDays ? 0 : It->second;
}

// The request for a pair's whole history, as a failure of it is remembered.
QString DaysRequest(const QString& Pair) {
    return Pair + QStringLiteral("|days");
}

QString RatesKey(const QString& Cur) {
    return QStringLiteral("rates:") + Cur;
}

} // namespace

std::int64_t TPriceService::Today() const {
    return NowMs() / kDayMs;
}

void TPriceService::LogOnce(const QString& Text) {
    {
        std::lock_guard Lock(fMutex);
        if (!fLogged.insert(Text).second)
            return;
    }
    fLogger.Log(Text, false);
}

std::optional<bool> TPriceService::PairListed(const QString& Pair) {
    {
        std::lock_guard Lock(fMutex);
        if (const auto It = fListed.find(Pair); It != fListed.end())
            return It->second;
    }
    THistoPriceStore* Store = fStore.get();
    if (!Store)
        return std::nullopt;
    const auto Learnt = Store->DailyCloses(kUnlistedKey, Pair);
    if (Learnt.empty() || Learnt.back().first < Today() - kUnlistedTrustDays)
        return std::nullopt;
    std::lock_guard Lock(fMutex);
    fListed[Pair] = false;
    return false;
}

void TPriceService::LearnListed(const QString& Pair, bool Listed) {
    {
        std::lock_guard Lock(fMutex);
        fListed[Pair] = Listed;
    }
    if (THistoPriceStore* Store = fStore.get(); Store && !Listed)
        Store->StoreDailyCloses(kUnlistedKey, Pair, {{Today() - 1, 1}});
}

bool TPriceService::FailedBefore(const QString& Request) {
    std::lock_guard Lock(fMutex);
    return fFailed.count(Request) > 0;
}

void TPriceService::RememberFailure(const QString& Request, const QString& Pair, const TPriceAnswer& A) {
    {
        std::lock_guard Lock(fMutex);
        fFailed.insert(Request);
        fPairCause.emplace(Pair, QStringLiteral("market data: ") + A.Cause);
    }
    LogOnce(QStringLiteral("Market data %1: %2").arg(Pair, A.Cause));
}

bool TPriceService::TakeAnswer(TPriceSource& M, const QString& Pair, const QString& Request,
                               const TPriceAnswer& A) {
    fMarkets.Account(M, A);
    if (A.Outcome == TPriceAnswer::TOutcome::Unlisted) {
        LearnListed(Pair, false);
        return false;
    }
    if (!A.Ok()) {
        RememberFailure(Request, Pair, A);
        return false;
    }
    LearnListed(Pair, true);
    return true;
}

TPriceService::TCloses
TPriceService::StoredThenFetched(const QString& Key, const QString& Name,
                                 const std::function<void(std::int64_t FromDay, TCloses& Rows)>& Fetch) {
    TCloses Rows;
    THistoPriceStore* Store = fStore.get();
    if (Store)
        for (const auto& [Day, Value] : Store->DailyCloses(Key, Name))
            Rows[Day] = Value;
    TCloses Fresh;
    Fetch(Rows.empty() ? -1 : Rows.rbegin()->first + 1, Fresh);
    if (Store && !Fresh.empty())
        Store->StoreDailyCloses(Key, Name, {Fresh.begin(), Fresh.end()}); // closed days only
    Rows.insert(Fresh.begin(), Fresh.end());
    return Rows;
}

void TPriceService::FetchDailyCloses(TRESTConnection& C, TPriceSource& M, const QString& Base,
                                     const QString& Quote) {
    const QString Pair = M.PairName(Base, Quote);
    {
        std::lock_guard Lock(fMutex);
        if (fDaily.count(Pair))
            return;
    }
    const QString Request = DaysRequest(Pair);
    // Windows oldest first, so that what was fetched before a failure is whole up to its last day and
    // the next run goes on from there.
    TCloses Days = StoredThenFetched(kPairKey, Pair, [&](std::int64_t FromDay, TCloses& Fresh) {
        const std::int64_t Last = Today() - 1; // only closed days
        const int Max = M.MaxCandles();
        for (std::int64_t From = std::max(FromDay, M.FirstDay());
             From <= Last && PairListed(Pair).value_or(true) && !C.IsCancelled(); From += Max) {
            const std::int64_t To = std::min(From + Max - 1, Last);
            const TPriceAnswer A =
                M.Candles(C, Base, Quote, ckDay, From * kDayMs, (To + 1) * kDayMs - 1, Max);
            if (!TakeAnswer(M, Pair, Request, A))
                break;
            for (const auto& [OpenMs, Close] : A.Closes)
                Fresh[OpenMs / kDayMs] = Close;
        }
    });
    // Also after a failure: the days held serve this run, and the failed request is not repeated in it.
    std::lock_guard Lock(fMutex);
    fDaily[Pair] = std::move(Days);
}

TPriceService::TCloses TPriceService::PairCandles(TRESTConnection& C, TPriceSource& M, const QString& Base,
                                                  const QString& Quote, int Kind, int Count) {
    const QString Pair = M.PairName(Base, Quote);
    TCloses Candles;
    const QString Request =
        QStringLiteral("%1|%2|%3|%4").arg(Pair).arg(Kind).arg(Count).arg(NowMs() / kRecentFailureMs);
    if (PairListed(Pair) == false || FailedBefore(Request))
        return Candles;
    // Newest first: each request ends before the oldest candle already held.
    std::int64_t EndMs = -1;
    while (static_cast<int>(Candles.size()) < Count && !C.IsCancelled()) {
        const int Want = std::min(Count - static_cast<int>(Candles.size()), M.MaxCandles());
        const TPriceAnswer A =
            M.Candles(C, Base, Quote, static_cast<TCandleKind>(std::clamp(Kind, 0, 2)), -1, EndMs, Want);
        if (!TakeAnswer(M, Pair, Request, A))
            break;
        const size_t Before = Candles.size();
        Candles.insert(A.Closes.begin(), A.Closes.end());
        if (Candles.size() == Before || static_cast<int>(A.Closes.size()) < Want)
            break;
        EndMs = Candles.begin()->first - 1;
    }
    return Candles;
}

TExtended TPriceService::Rate(TRESTConnection& C, const QString& Cur, std::int64_t Day) {
    if (Cur == QStringLiteral("EUR"))
        return 1;
    if (!TReferenceRates::Covers(Cur)) {
        {
            std::lock_guard Lock(fMutex);
            fPairCause.emplace(RatesKey(Cur), QStringLiteral("no reference rates for ") + Cur);
        }
        LogOnce(QStringLiteral("No public rates for %1").arg(Cur));
        return 0;
    }
    {
        std::lock_guard Lock(fMutex);
        if (const auto It = fRates.find(Cur); It != fRates.end())
            return LatestRate(It->second, Day);
    }
    TCloses Rows = StoredThenFetched(kRateKey, Cur, [&](std::int64_t FromDay, TCloses& Fresh) {
        const std::int64_t From = FromDay < 0 ? kFirstRateDay : FromDay;
        {
            std::lock_guard Lock(fMutex);
            if (fRatesRefused)
                fPairCause.emplace(RatesKey(Cur), fRatesRefusedCause);
            if (From > Today() || fRatesRefused)
                return;
        }
        const TPriceAnswer A =
            fReferenceRates.Candles(C, QStringLiteral("EUR"), Cur, ckDay, From * kDayMs,
                                    (Today() + 1) * kDayMs - 1, fReferenceRates.MaxCandles());
        if (A.Ok()) {
            for (const auto& [Ms, Rate] : A.Closes)
                Fresh[Ms / kDayMs] = Rate;
            return;
        }
        QString Told;
        {
            std::lock_guard Lock(fMutex);
            fPairCause.emplace(RatesKey(Cur), QStringLiteral("reference rates: ") + A.Cause);
            if (A.Outcome == TPriceAnswer::TOutcome::Refused && !fRatesRefused) {
                fRatesRefused = true;
                fRatesRefusedCause = QStringLiteral("reference rates: ") + A.Cause;
                Told = QStringLiteral("Reference rates from %1 are not available here (%2); prices that need "
                                      "them count as 0 in this run")
                           .arg(fReferenceRates.Host(), A.Cause);
            }
        }
        if (!Told.isEmpty())
            fLogger.Log(Told, true);
        else
            LogOnce(QStringLiteral("Reference rates %1: %2").arg(Cur, A.Cause));
    });
    // Also after a failure: the stored rows serve this run, and the rates are not asked for again in it.
    std::lock_guard Lock(fMutex);
    return LatestRate(fRates[Cur] = std::move(Rows), Day);
}

bool TPriceService::IsMoney(const QString& Sym) const {
    return TReferenceRates::Covers(AsMoney(Sym));
}

TExtended TPriceService::MoneyRatio(TRESTConnection& C, const QString& From, const QString& To,
                                    std::int64_t Day) {
    const QString F = AsMoney(From), T = AsMoney(To);
    if (F == T)
        return 1;
    const TExtended RateTo = Rate(C, T, Day);
    const TExtended RateFrom = RateTo > 0 ? Rate(C, F, Day) : 0;
    return RateFrom > 0 ? RateTo / RateFrom : 0;
}

QString TPriceService::QuoteOn(const TPriceSource& M, const QString& Quote) {
    return Quote == kDollar ? M.DollarQuote() : Quote;
}

TExtended TPriceService::CloseOn(TRESTConnection& C, const QString& Base, const QString& Quote,
                                 std::int64_t Day) {
    // A market that fails this pair (or refuses us on the way) hands the look-up to the next one.
    for (size_t I = 0; TPriceSource* M = fMarkets.From(I); ++I) {
        const QString On = QuoteOn(*M, Quote);
        const QString Pair = M->PairName(Base, On);
        if (PairListed(Pair) != false)
            FetchDailyCloses(C, *M, Base, On);
        const bool Refused = fMarkets.Refused(I);
        std::lock_guard Lock(fMutex);
        if (const auto Days = fDaily.find(Pair); Days != fDaily.end())
            if (const auto It = Days->second.find(Day); It != Days->second.end())
                return It->second;
        if (!Refused && !fFailed.count(DaysRequest(Pair)))
            return 0;
    }
    return 0;
}

TExtended TPriceService::DailyCloseByRule(TRESTConnection& C, const QString& Sym, const QString& Fiat,
                                          std::int64_t Day) {
    if (AsMoney(Sym) == AsMoney(Fiat))
        return 1;
    if (IsMoney(Sym))
        return MoneyRatio(C, Sym, Fiat, Day);
    if (const TExtended Direct = CloseOn(C, Sym, Fiat, Day); Direct > 0)
        return Direct;
    if (const TExtended InUsd = CloseOn(C, Sym, kDollar, Day); InUsd > 0)
        return InUsd * MoneyRatio(C, kUsd, Fiat, Day);
    if (Sym != kBtc)
        if (const TExtended InBtc = CloseOn(C, Sym, kBtc, Day); InBtc > 0)
            return InBtc * DailyCloseByRule(C, kBtc, Fiat, Day);
    return 0;
}

QString TPriceService::MissCause(const QString& Sym, const QString& Fiat) {
    QStringList Keys;
    // The market asked last says most: it was asked because those before it failed.
    for (size_t I = fMarkets.Count(); I-- > 0;) {
        const TPriceSource& M = fMarkets.At(I);
        for (const QString& Base : {Sym, kBtc})
            for (const QString& Quote : {Fiat, M.DollarQuote(), kBtc})
                Keys << M.PairName(Base, Quote);
    }
    Keys << RatesKey(AsMoney(Sym)) << RatesKey(kUsd) << RatesKey(AsMoney(Fiat));
    {
        std::lock_guard Lock(fMutex);
        for (const QString& Key : Keys)
            if (const auto It = fPairCause.find(Key); It != fPairCause.end())
                return It->second;
    }
    if (const QString Gone = fMarkets.GoneCause(); !Gone.isEmpty())
        return Gone;
    return QStringLiteral("no market data");
}

TExtended TPriceService::DailyClose(TRESTConnection& C, const QString& Sym, const QString& Fiat,
                                    std::int64_t Day, QString* Cause) {
    // The day still open has no close yet: its price is the market's current one.
    const TExtended Close = Day >= Today() ? CurrentIn(C, Sym, Fiat) : DailyCloseByRule(C, Sym, Fiat, Day);
    if (Close <= 0) {
        LogOnce(QStringLiteral("No results for %1 - %2").arg(Sym, Fiat));
        if (Cause)
            *Cause = MissCause(Sym, Fiat);
    }
    return Close;
}

TExtended TPriceService::TickerPrice(TRESTConnection& C, const QString& Base, const QString& Quote) {
    for (size_t I = 0; TPriceSource* M = fMarkets.From(I); ++I) {
        const QString On = QuoteOn(*M, Quote);
        const QString Pair = M->PairName(Base, On);
        const QString Request = Pair + QStringLiteral("|now|") + QString::number(NowMs() / kRecentFailureMs);
        if (PairListed(Pair) == false)
            return 0;
        if (FailedBefore(Request))
            continue;
        const std::int64_t Now = NowMs();
        {
            // A report with many entries of today asks for the same price once per entry.
            std::lock_guard Lock(fMutex);
            if (const auto It = fTickers.find(Pair);
                It != fTickers.end() && Now - It->second.first < kTickerMs)
                return It->second.second;
        }
        const TPriceAnswer A = M->CurrentPrices(C, Base, {On});
        if (TakeAnswer(*M, Pair, Request, A)) {
            std::lock_guard Lock(fMutex);
            fTickers[Pair] = {Now, A.PriceIn(On)};
            return A.PriceIn(On);
        }
        if (A.Outcome == TPriceAnswer::TOutcome::Unlisted)
            return 0;
        // A failure: the next market is asked.
    }
    return 0;
}

TExtended TPriceService::CurrentIn(TRESTConnection& C, const QString& Sym, const QString& To) {
    const bool ToBtc = To == kBtc;
    if (AsMoney(Sym) == AsMoney(To))
        return 1;
    if (IsMoney(Sym) && !ToBtc)
        return MoneyRatio(C, Sym, To, Today());
    if (const TExtended Direct = TickerPrice(C, Sym, To); Direct > 0)
        return Direct;
    if (ToBtc) {
        const TExtended Usd = CurrentIn(C, Sym, kUsd);
        const TExtended Btc = Usd > 0 ? CurrentIn(C, kBtc, kUsd) : 0;
        return Btc > 0 ? Usd / Btc : 0;
    }
    if (const TExtended InUsd = TickerPrice(C, Sym, kDollar); InUsd > 0)
        return InUsd * MoneyRatio(C, kUsd, To, Today());
    if (Sym != kBtc)
        if (const TExtended InBtc = TickerPrice(C, Sym, kBtc); InBtc > 0)
            return InBtc * CurrentIn(C, kBtc, To);
    return 0;
}

TPriceService::TCloses TPriceService::SymCandles(TRESTConnection& C, const QString& Sym, const QString& To,
                                                 int Kind, int Count) {
    TPriceSource* M = fMarkets.Active();
    if (!M)
        return {};
    const bool ToBtc = To == kBtc;
    const QString Dollar = M->DollarQuote();
    const auto Pair = [&](const QString& Base, const QString& Quote) {
        return PairCandles(C, *M, Base, Quote, Kind, Count);
    };
    const auto Times = [&](const TCloses& Grid, const std::function<TExtended(std::int64_t)>& Value) {
        TCloses Out;
        for (const auto& Point : Grid)
            if (const TExtended V = Value(Point.first); V > 0)
                Out[Point.first] = V;
        return Out;
    };
    if (IsMoney(Sym) && !ToBtc) {
        // Money has no candles of its own: the rates of each candle's day, on BTC's time grid.
        const TCloses Grid = Pair(kBtc, Dollar);
        return Times(Grid, [&](std::int64_t Ms) { return MoneyRatio(C, Sym, To, Ms / kDayMs); });
    }
    if (TCloses Direct = Pair(Sym, To); !Direct.empty())
        return Direct;
    if (ToBtc) {
        const TCloses Usd = Pair(Sym, Dollar);
        const TCloses Btc = Usd.empty() ? TCloses() : Pair(kBtc, Dollar);
        return Times(Usd, [&](std::int64_t Ms) {
            const auto It = Btc.find(Ms);
            return It != Btc.end() && It->second > 0 ? Usd.at(Ms) / It->second : TExtended(0);
        });
    }
    if (const TCloses Usd = Pair(Sym, Dollar); !Usd.empty())
        return Times(Usd, [&](std::int64_t Ms) { return Usd.at(Ms) * MoneyRatio(C, kUsd, To, Ms / kDayMs); });
    if (Sym == kBtc)
        return {};
    const TCloses InBtc = Pair(Sym, kBtc);
    const TCloses Btc = InBtc.empty() ? TCloses() : SymCandles(C, kBtc, To, Kind, Count);
    return Times(InBtc, [&](std::int64_t Ms) {
        const auto It = Btc.find(Ms);
        return It != Btc.end() ? InBtc.at(Ms) * It->second : TExtended(0);
    });
}

std::vector<TExtended> TPriceService::PublicSeries(TRESTConnection& C, const QString& Sym,
                                                   const QString& ToSym, int Kind, int Aggregate, int Limit) {
    std::vector<TExtended> Data;
    const int Step = std::max(Aggregate, 1);
    const int Count = std::max(Limit, 0) * Step + 1;
    if (AsMoney(Sym) == AsMoney(ToSym)) {
        Data.assign(static_cast<size_t>(std::max(Limit + 1, 0)), 1);
        return Data;
    }
    const TCloses Candles = SymCandles(C, Sym, ToSym, Kind, Count);
    std::vector<TExtended> Closes;
    Closes.reserve(Candles.size());
    for (const auto& Point : Candles)
        Closes.push_back(Point.second);
    // Every Step-th close from the newest end, then oldest first.
    for (auto I = static_cast<std::ptrdiff_t>(Closes.size()) - 1;
         I >= 0 && static_cast<int>(Data.size()) < Limit + 1; I -= Step)
        Data.push_back(Closes[static_cast<size_t>(I)]);
    std::reverse(Data.begin(), Data.end());
    if (Data.empty())
        LogOnce(QStringLiteral("No results for %1 - %2").arg(Sym, ToSym));
    return Data;
}

void TPriceService::RenewPublic() {
    {
        std::lock_guard Lock(fMutex);
        fDaily.clear();
        fTickers.clear();
        fRates.clear();
        fFailed.clear();
        fPairCause.clear();
        fListed.clear();
        fLogged.clear();
    }
    fMarkets.Renew();
}
