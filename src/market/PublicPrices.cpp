#include "market/PublicPrices.h"

#include "market/HistoPriceStore.h"
#include "market/KlinesMarket.h"
#include "market/ProductCandlesMarket.h"
#include "runtime/Logger.h"

#include <QDateTime>
#include <algorithm>
#include <functional>

namespace {

constexpr std::int64_t kDayMs = 86400000;
// A day without a reference rate (weekends, holidays) takes the latest of this many days before it.
constexpr std::int64_t kRateReachDays = 7;
// The reference rates are fetched from this day on: the second market reaches back to 2015.
constexpr std::int64_t kFirstRateDay = 16436 - kRateReachDays;
// A market that fails this many requests in a row is given up for the run, like one that refuses us.
constexpr int kFailuresToMoveOn = 3;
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

TPublicPrices::TPublicPrices(TLogger& Logger) : fLogger(Logger) {
    NowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // First to last: the second is asked where the first refuses us or fails.
    fMarkets.push_back(std::make_unique<TKlinesMarket>());
    fMarkets.push_back(std::make_unique<TProductCandlesMarket>());
    fRefused.assign(fMarkets.size(), false);
}

TPublicPrices::~TPublicPrices() = default;

std::int64_t TPublicPrices::Today() const {
    return NowMs() / kDayMs;
}

void TPublicPrices::UseStore(THistoPriceStore* Store) {
    fStore.store(Store);
}

void TPublicPrices::LogOnce(const QString& Text) {
    {
        std::lock_guard Lock(fMutex);
        if (!fLogged.insert(Text).second)
            return;
    }
    fLogger.Log(Text, false);
}

TMarketSource* TPublicPrices::Market() {
    std::lock_guard Lock(fMutex);
    return fActive < fMarkets.size() ? fMarkets[fActive].get() : nullptr;
}

void TPublicPrices::Account(TMarketSource* M, const TMarketAnswer& A) {
    QString Told;
    {
        std::lock_guard Lock(fMutex);
        const auto Found =
            std::find_if(fMarkets.begin(), fMarkets.end(), [M](const auto& P) { return P.get() == M; });
        const size_t Index = static_cast<size_t>(Found - fMarkets.begin());
        if (Found == fMarkets.end() || fRefused[Index])
            return;
        const bool Refused = A.Outcome == TMarketAnswer::TOutcome::Refused;
        if (!Refused) {
            // Failures in a row count for the market asked first; a later one is only asked per pair.
            if (Index != fActive)
                return;
            fFailuresInRow = A.Outcome == TMarketAnswer::TOutcome::Failed ? fFailuresInRow + 1 : 0;
            if (fFailuresInRow < kFailuresToMoveOn)
                return;
        }
        fRefused[Index] = Refused;
        fFailuresInRow = 0;
        if (Index == fActive)
            while (++fActive < fMarkets.size() && fRefused[fActive]) {
            }
        size_t Next = Index + 1;
        while (Next < fMarkets.size() && fRefused[Next])
            ++Next;
        if (Next < fMarkets.size()) {
            Told = QStringLiteral("Market data from %1 is not available here (%2); using %3")
                       .arg(M->Host(), A.Cause, fMarkets[Next]->Host());
        } else {
            if (fActive >= fMarkets.size())
                fMarketGoneCause = QStringLiteral("market data: ") + A.Cause;
            Told = QStringLiteral("Market data from %1 is not available here (%2) either; coin prices "
                                  "that need it count as 0 in this run")
                       .arg(M->Host(), A.Cause);
        }
    }
    fLogger.Log(Told, true); // an error: shown to the user, not only logged
}

std::optional<bool> TPublicPrices::PairListed(const QString& Pair) {
    {
        std::lock_guard Lock(fMutex);
        if (const auto It = fListed.find(Pair); It != fListed.end())
            return It->second;
    }
    THistoPriceStore* Store = fStore.load();
    if (!Store)
        return std::nullopt;
    const auto Learnt = Store->DailyCloses(kUnlistedKey, Pair);
    if (Learnt.empty() || Learnt.back().first < Today() - kUnlistedTrustDays)
        return std::nullopt;
    std::lock_guard Lock(fMutex);
    fListed[Pair] = false;
    return false;
}

void TPublicPrices::LearnListed(const QString& Pair, bool Listed) {
    {
        std::lock_guard Lock(fMutex);
        fListed[Pair] = Listed;
    }
    if (THistoPriceStore* Store = fStore.load(); Store && !Listed)
        Store->StoreDailyCloses(kUnlistedKey, Pair, {{Today() - 1, 1}});
}

bool TPublicPrices::FailedBefore(const QString& Request) {
    std::lock_guard Lock(fMutex);
    return fFailed.count(Request) > 0;
}

void TPublicPrices::RememberFailure(const QString& Request, const QString& Pair, const TMarketAnswer& A) {
    {
        std::lock_guard Lock(fMutex);
        fFailed.insert(Request);
        fPairCause.emplace(Pair, QStringLiteral("market data: ") + A.Cause);
    }
    LogOnce(QStringLiteral("Market data %1: %2").arg(Pair, A.Cause));
}

bool TPublicPrices::TakeAnswer(TMarketSource& M, const QString& Pair, const QString& Request,
                               const TMarketAnswer& A) {
    Account(&M, A);
    if (A.Outcome == TMarketAnswer::TOutcome::Unlisted) {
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

TPublicPrices::TCloses
TPublicPrices::StoredThenFetched(const QString& Key, const QString& Name,
                                 const std::function<bool(std::int64_t FromDay, TCloses& Rows)>& Fetch) {
    TCloses Rows;
    THistoPriceStore* Store = fStore.load();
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

void TPublicPrices::FetchDailyCloses(TRESTConnection& C, TMarketSource& M, const QString& Pair) {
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
            const TMarketAnswer A = M.Candles(C, Pair, ckDay, From * kDayMs, (To + 1) * kDayMs - 1, Max);
            if (!TakeAnswer(M, Pair, Request, A))
                break;
            for (const auto& [OpenMs, Close] : A.Closes)
                Fresh[OpenMs / kDayMs] = Close;
        }
        return true;
    });
    // Also after a failure: the days held serve this run, and the failed request is not repeated in it.
    std::lock_guard Lock(fMutex);
    fDaily[Pair] = std::move(Days);
}

TPublicPrices::TCloses TPublicPrices::PairCandles(TRESTConnection& C, TMarketSource& M, const QString& Pair,
                                                  int Kind, int Count) {
    TCloses Candles;
    const QString Request =
        QStringLiteral("%1|%2|%3|%4").arg(Pair).arg(Kind).arg(Count).arg(NowMs() / kRecentFailureMs);
    if (PairListed(Pair) == false || FailedBefore(Request))
        return Candles;
    // Newest first: each request ends before the oldest candle already held.
    std::int64_t EndMs = -1;
    while (static_cast<int>(Candles.size()) < Count && !C.IsCancelled()) {
        const int Want = std::min(Count - static_cast<int>(Candles.size()), M.MaxCandles());
        const TMarketAnswer A =
            M.Candles(C, Pair, static_cast<TCandleKind>(std::clamp(Kind, 0, 2)), -1, EndMs, Want);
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

TExtended TPublicPrices::Rate(TRESTConnection& C, const QString& Cur, std::int64_t Day) {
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
                return true;
        }
        const TMarketAnswer A = fReferenceRates.Rates(C, Cur, From, Today());
        if (A.Ok()) {
            Fresh = A.Closes;
            return true;
        }
        QString Told;
        {
            std::lock_guard Lock(fMutex);
            fPairCause.emplace(RatesKey(Cur), QStringLiteral("reference rates: ") + A.Cause);
            if (A.Outcome == TMarketAnswer::TOutcome::Refused && !fRatesRefused) {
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
        return false;
    });
    // Also after a failure: the stored rows serve this run, and the rates are not asked for again in it.
    std::lock_guard Lock(fMutex);
    return LatestRate(fRates[Cur] = std::move(Rows), Day);
}

bool TPublicPrices::IsMoney(const QString& Sym) const {
    return TReferenceRates::Covers(AsMoney(Sym));
}

TExtended TPublicPrices::MoneyRatio(TRESTConnection& C, const QString& From, const QString& To,
                                    std::int64_t Day) {
    const QString F = AsMoney(From), T = AsMoney(To);
    if (F == T)
        return 1;
    const TExtended RateTo = Rate(C, T, Day);
    const TExtended RateFrom = RateTo > 0 ? Rate(C, F, Day) : 0;
    return RateFrom > 0 ? RateTo / RateFrom : 0;
}

TMarketSource* TPublicPrices::MarketFrom(size_t& Index) {
    std::lock_guard Lock(fMutex);
    Index = std::max(Index, fActive);
    while (Index < fMarkets.size() && fRefused[Index])
        ++Index;
    return Index < fMarkets.size() ? fMarkets[Index].get() : nullptr;
}

QString TPublicPrices::PairOn(const TMarketSource& M, const QString& Base, const QString& Quote) {
    return M.PairName(Base, Quote == kDollar ? M.DollarQuote() : Quote);
}

TExtended TPublicPrices::CloseOn(TRESTConnection& C, const QString& Base, const QString& Quote,
                                 std::int64_t Day) {
    // A market that fails this pair (or refuses us on the way) hands the look-up to the next one.
    for (size_t I = 0; TMarketSource* M = MarketFrom(I); ++I) {
        const QString Pair = PairOn(*M, Base, Quote);
        if (PairListed(Pair) != false)
            FetchDailyCloses(C, *M, Pair);
        std::lock_guard Lock(fMutex);
        if (const auto Days = fDaily.find(Pair); Days != fDaily.end())
            if (const auto It = Days->second.find(Day); It != Days->second.end())
                return It->second;
        if (!fRefused[I] && !fFailed.count(DaysRequest(Pair)))
            return 0;
    }
    return 0;
}

TExtended TPublicPrices::DailyCloseByRule(TRESTConnection& C, const QString& Sym, const QString& Fiat,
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

QString TPublicPrices::MissCause(const QString& Sym, const QString& Fiat) {
    std::lock_guard Lock(fMutex);
    QStringList Keys;
    // The market asked last says most: it was asked because those before it failed.
    for (auto M = fMarkets.rbegin(); M != fMarkets.rend(); ++M)
        for (const QString& Base : {Sym, kBtc})
            for (const QString& Quote : {Fiat, (*M)->DollarQuote(), kBtc})
                Keys << (*M)->PairName(Base, Quote);
    Keys << RatesKey(AsMoney(Sym)) << RatesKey(kUsd) << RatesKey(AsMoney(Fiat));
    for (const QString& Key : Keys)
        if (const auto It = fPairCause.find(Key); It != fPairCause.end())
            return It->second;
    if (!fMarketGoneCause.isEmpty())
        return fMarketGoneCause;
    return QStringLiteral("no market data");
}

TExtended TPublicPrices::DailyClose(TRESTConnection& C, const QString& Sym, const QString& Fiat,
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

TExtended TPublicPrices::TickerPrice(TRESTConnection& C, const QString& Base, const QString& Quote) {
    for (size_t I = 0; TMarketSource* M = MarketFrom(I); ++I) {
        const QString Pair = PairOn(*M, Base, Quote);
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
        const TMarketAnswer A = M->Ticker(C, Pair);
        if (TakeAnswer(*M, Pair, Request, A)) {
            std::lock_guard Lock(fMutex);
            fTickers[Pair] = {Now, A.Price};
            return A.Price;
        }
        if (A.Outcome == TMarketAnswer::TOutcome::Unlisted)
            return 0;
        // A failure: the next market is asked.
    }
    return 0;
}

TExtended TPublicPrices::CurrentIn(TRESTConnection& C, const QString& Sym, const QString& To) {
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

void TPublicPrices::CurrentPrices(TRESTConnection& C, const QString& Sym, const QString& Fiat,
                                  TExtended& PriceFIAT, TExtended& PriceBTC) {
    PriceFIAT = CurrentIn(C, Sym, Fiat);
    PriceBTC = CurrentIn(C, Sym, kBtc);
    if (PriceFIAT == 0)
        LogOnce(QStringLiteral("No results for %1 - %2").arg(Sym, Fiat));
}

TPublicPrices::TCloses TPublicPrices::SymCandles(TRESTConnection& C, const QString& Sym, const QString& To,
                                                 int Kind, int Count) {
    TMarketSource* M = Market();
    if (!M)
        return {};
    const bool ToBtc = To == kBtc;
    const QString Dollar = M->DollarQuote();
    const auto Pair = [&](const QString& Base, const QString& Quote) {
        return PairCandles(C, *M, M->PairName(Base, Quote), Kind, Count);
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

std::vector<TExtended> TPublicPrices::Series(TRESTConnection& C, const QString& Sym, const QString& ToSym,
                                             int Kind, int Aggregate, int Limit) {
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

void TPublicPrices::Renew() {
    std::lock_guard Lock(fMutex);
    fDaily.clear();
    fTickers.clear();
    fRates.clear();
    fFailed.clear();
    fPairCause.clear();
    fListed.clear();
    fLogged.clear();
    // A market that only failed is tried again; one that refused us stays behind.
    fActive = 0;
    while (fActive < fMarkets.size() && fRefused[fActive])
        ++fActive;
    fFailuresInRow = 0;
    if (fActive < fMarkets.size())
        fMarketGoneCause.clear();
}
