#include "market/PublicPrices.h"

#include "exchanges/RequestToolkit.h"
#include "import/CsvReader.h"
#include "market/HistoPriceStore.h"
#include "runtime/Logger.h"
#include "util/TextParsing.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <functional>

namespace {

constexpr std::int64_t kDayMs = 86400000;
constexpr int kMaxCandles = 1000;
// A day without a reference rate (weekends, holidays) takes the latest of this many days before it.
constexpr std::int64_t kRateReachDays = 7;
// Keys of the public data in the price store: never a FIAT code, so they never answer for the price
// service's prices.
const QString kPairKey = QStringLiteral("market:close");
const QString kRateKey = QStringLiteral("ecb:rate");
// Pairs the market does not list, by the day that was learnt; trusted for a month, as pairs get listed.
const QString kUnlistedKey = QStringLiteral("market:unlisted");
constexpr std::int64_t kUnlistedTrustDays = 30;

// The currencies the central bank publishes reference rates for (against EUR).
const std::set<QString>& RatedMoney() {
    static const std::set<QString> Codes = {
        QStringLiteral("USD"), QStringLiteral("JPY"), QStringLiteral("BGN"), QStringLiteral("CZK"),
        QStringLiteral("DKK"), QStringLiteral("GBP"), QStringLiteral("HUF"), QStringLiteral("PLN"),
        QStringLiteral("RON"), QStringLiteral("SEK"), QStringLiteral("CHF"), QStringLiteral("ISK"),
        QStringLiteral("NOK"), QStringLiteral("TRY"), QStringLiteral("AUD"), QStringLiteral("BRL"),
        QStringLiteral("CAD"), QStringLiteral("CNY"), QStringLiteral("HKD"), QStringLiteral("IDR"),
        QStringLiteral("ILS"), QStringLiteral("INR"), QStringLiteral("KRW"), QStringLiteral("MXN"),
        QStringLiteral("MYR"), QStringLiteral("NZD"), QStringLiteral("PHP"), QStringLiteral("SGD"),
        QStringLiteral("THB"), QStringLiteral("ZAR"), QStringLiteral("RUB"), QStringLiteral("HRK")};
    return Codes;
}

// USDT counts as USD throughout.
QString AsMoney(const QString& Sym) {
    return Sym == QStringLiteral("USDT") ? QStringLiteral("USD") : Sym;
}

std::int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::int64_t Today() {
    return NowMs() / kDayMs;
}

QString DayText(std::int64_t Day) {
    return QDateTime::fromMSecsSinceEpoch(Day * kDayMs, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd"));
}

TExtended TextNumber(const TJson& V) {
    return V.is_string() ? ParseFloatDef(QString::fromStdString(V.get<std::string>()), 0) : 0;
}

// Candles [openTime ms, "open", "high", "low", "close", ...] by open time.
void AddCandles(const TJson& Answer, std::map<std::int64_t, TExtended>& Closes) {
    if (!Answer.is_array())
        return;
    for (const TJson& Candle : Answer) {
        if (!Candle.is_array() || Candle.size() < 5 || !Candle[0].is_number_integer())
            continue;
        const TExtended Close = TextNumber(Candle[4]);
        if (Close > 0)
            Closes[Candle[0].get<std::int64_t>()] = Close;
    }
}

bool IsUnlistedAnswer(const TRESTConnection& C, const std::optional<TJson>& Answer) {
    return C.StatusCode() == 400 && Answer && Answer->is_object() && Answer->value("code", 0) == -1121;
}

// The reference rates of Cur from the bank's CSV: the columns are found by name, fields may be quoted.
std::map<std::int64_t, TExtended> ReadRates(const QString& Text, const QString& Cur) {
    std::map<std::int64_t, TExtended> Rows;
    TCSVReader Reader;
    Reader.CSVDelimiter = QStringLiteral(",");
    QString Lines = Text;
    Lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    if (!Reader.LoadText(Lines) || Reader.CSVRowCount() == 0)
        return Rows;
    int CurCol = -1, DayCol = -1, ValueCol = -1;
    for (int Col = 0; Col < Reader.CSVColCount(); ++Col) {
        const QString Name = Reader.GetCSVCell(0, Col).trimmed();
        if (Name == QStringLiteral("CURRENCY"))
            CurCol = Col;
        else if (Name == QStringLiteral("TIME_PERIOD"))
            DayCol = Col;
        else if (Name == QStringLiteral("OBS_VALUE"))
            ValueCol = Col;
    }
    for (int Row = 1; DayCol >= 0 && ValueCol >= 0 && Row < Reader.CSVRowCount(); ++Row) {
        if (CurCol >= 0 && Reader.GetCSVCell(Row, CurCol).trimmed() != Cur)
            continue;
        const QDate Date = QDate::fromString(Reader.GetCSVCell(Row, DayCol).trimmed(), Qt::ISODate);
        const TExtended Value = ParseFloatDef(Reader.GetCSVCell(Row, ValueCol).trimmed(), 0);
        if (Date.isValid() && Value > 0)
            Rows[QDateTime(Date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch() / kDayMs] = Value;
    }
    return Rows;
}

// The latest row of the days up to Day, no older than a week; 0 when none.
TExtended LatestRate(const std::map<std::int64_t, TExtended>& Rows, std::int64_t Day) {
    auto It = Rows.upper_bound(Day);
    if (It == Rows.begin())
        return 0;
    --It;
    return Day - It->first > kRateReachDays ? 0 : It->second;
}

} // namespace

TPublicPrices::TPublicPrices(TLogger& Logger) : fLogger(Logger) {}

bool TPublicPrices::Send(TRESTConnection& C, const QString& What, const std::function<void()>& Request) {
    // A host that refused us as a whole (blocked in this region, this address banned, access denied)
    // is not asked again in this run: every look-up would be one more refused request.
    const QUrl Url(C.BaseURL);
    const QString Host = Url.host() + (Url.port() > 0 ? QStringLiteral(":%1").arg(Url.port()) : QString());
    {
        std::lock_guard Lock(fMutex);
        if (fRefusedHosts.count(Host))
            return false;
    }
    // A transport failure gives no price, like a refused request; the window is told in the log.
    bool Sent = true;
    try {
        Request();
    } catch (const std::exception& E) {
        LogOnce(QStringLiteral("Public prices %1: %2").arg(What, QString::fromUtf8(E.what())));
        Sent = false;
    }
    const int Status = C.StatusCode();
    if (Status == 403 || Status == 418 || Status == 451) {
        bool First = false;
        {
            std::lock_guard Lock(fMutex);
            First = fRefusedHosts.insert(Host).second;
        }
        if (First)
            fLogger.Log(
                QStringLiteral("Prices from %1 are not available here (HTTP %2); the prices it would give "
                               "count as 0 in this run")
                    .arg(Host)
                    .arg(Status),
                true);
        return false;
    }
    return Sent;
}

void TPublicPrices::LogOnce(const QString& Text) {
    {
        std::lock_guard Lock(fMutex);
        if (!fLogged.insert(Text).second)
            return;
    }
    fLogger.Log(Text, false);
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

std::optional<TJson> TPublicPrices::GetKlines(TRESTConnection& C, const QString& Pair,
                                              const QString& Interval, std::int64_t StartMs,
                                              std::int64_t EndMs, int Limit) {
    C.BaseURL = ServiceURLs().MarketData;
    C.Resource = QStringLiteral("api/v3/klines");
    C.Method = THttpMethod::Get;
    C.ClearParams();
    C.AddParam(QStringLiteral("symbol"), Pair);
    C.AddParam(QStringLiteral("interval"), Interval);
    if (StartMs >= 0)
        C.AddParam(QStringLiteral("startTime"), QString::number(StartMs));
    if (EndMs >= 0)
        C.AddParam(QStringLiteral("endTime"), QString::number(EndMs));
    C.AddParam(QStringLiteral("limit"), QString::number(Limit));
    std::optional<TJson> Answer;
    if (!Send(C, Pair, [&] { Answer = C.Execute(); }))
        return std::nullopt;
    const bool Unlisted = IsUnlistedAnswer(C, Answer);
    if (Unlisted || (Answer && Answer->is_array()))
        LearnListed(Pair, !Unlisted);
    if (Unlisted)
        return std::nullopt;
    if (!Answer || !Answer->is_array()) {
        LogOnce(QStringLiteral("Market data %1: %2").arg(Pair, C.AnswerSummary()));
        return std::nullopt;
    }
    return Answer;
}

void TPublicPrices::UseStore(THistoPriceStore* Store) {
    fStore.store(Store);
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
    if (!Fetch(Rows.empty() ? -1 : Rows.rbegin()->first + 1, Fresh))
        return Rows;
    if (Store && !Fresh.empty())
        Store->StoreDailyCloses(Key, Name, {Fresh.begin(), Fresh.end()}); // closed days only
    Rows.insert(Fresh.begin(), Fresh.end());
    return Rows;
}

const TPublicPrices::TCloses& TPublicPrices::PairDailyCloses(TRESTConnection& C, const QString& Pair) {
    {
        std::lock_guard Lock(fMutex);
        if (const auto It = fDaily.find(Pair); It != fDaily.end())
            return It->second;
    }
    bool Complete = true;
    TCloses Days = StoredThenFetched(kPairKey, Pair, [&](std::int64_t FromDay, TCloses& Fresh) {
        const std::int64_t Last = Today() - 1; // only closed days
        for (std::int64_t From = std::max(FromDay, FirstMarketDay);
             From <= Last && PairListed(Pair).value_or(true); From += kMaxCandles) {
            const std::int64_t To = std::min(From + kMaxCandles - 1, Last);
            const std::optional<TJson> Answer =
                GetKlines(C, Pair, QStringLiteral("1d"), From * kDayMs, (To + 1) * kDayMs - 1, kMaxCandles);
            if (!Answer) {
                // An unlisted pair is known now; a failure is tried again at the next look-up.
                Complete = PairListed(Pair) == false;
                return false;
            }
            TCloses Candles;
            AddCandles(*Answer, Candles);
            for (const auto& [OpenMs, Close] : Candles)
                Fresh[OpenMs / kDayMs] = Close;
        }
        return true;
    });
    std::lock_guard Lock(fMutex);
    if (!Complete && Days.empty()) {
        static const TCloses None;
        return None;
    }
    if (!Complete)
        return fPartial[Pair] = std::move(Days); // the stored days serve this run; the rest is asked again
    return fDaily[Pair] = std::move(Days);
}

TPublicPrices::TCloses TPublicPrices::PairCandles(TRESTConnection& C, const QString& Pair, int Kind,
                                                  int Count) {
    static const QString Intervals[] = {QStringLiteral("1m"), QStringLiteral("1h"), QStringLiteral("1d")};
    const QString Interval = Intervals[std::clamp(Kind, 0, 2)];
    TCloses Candles;
    if (PairListed(Pair) == false)
        return Candles;
    // Newest first: each request ends before the oldest candle already held.
    std::int64_t EndMs = -1;
    while (static_cast<int>(Candles.size()) < Count && !C.IsCancelled()) {
        const int Want = std::min(Count - static_cast<int>(Candles.size()), kMaxCandles);
        const std::optional<TJson> Answer = GetKlines(C, Pair, Interval, -1, EndMs, Want);
        const size_t Before = Candles.size();
        if (Answer)
            AddCandles(*Answer, Candles);
        if (!Answer || Candles.size() == Before || !Answer->is_array() ||
            static_cast<int>(Answer->size()) < Want)
            break;
        EndMs = Candles.begin()->first - 1;
    }
    return Candles;
}

TExtended TPublicPrices::Rate(TRESTConnection& C, const QString& Cur, std::int64_t Day) {
    if (Cur == QStringLiteral("EUR"))
        return 1;
    if (!RatedMoney().contains(Cur)) {
        LogOnce(QStringLiteral("No public rates for %1").arg(Cur));
        return 0;
    }
    {
        std::lock_guard Lock(fMutex);
        if (const auto It = fRates.find(Cur); It != fRates.end())
            return LatestRate(It->second, Day);
    }
    bool Answered = true;
    TCloses Rows = StoredThenFetched(kRateKey, Cur, [&](std::int64_t FromDay, TCloses& Fresh) {
        const std::int64_t From = FromDay < 0 ? FirstMarketDay - kRateReachDays : FromDay;
        if (From > Today())
            return true;
        C.BaseURL = ServiceURLs().FXRates;
        C.Resource = QStringLiteral("service/data/EXR/D.%1.EUR.SP00.A").arg(Cur);
        C.Method = THttpMethod::Get;
        C.ClearParams();
        C.AddParam(QStringLiteral("startPeriod"), DayText(From));
        C.AddParam(QStringLiteral("endPeriod"), DayText(Today()));
        C.AddParam(QStringLiteral("format"), QStringLiteral("csvdata"));
        C.AddParam(QStringLiteral("detail"), QStringLiteral("dataonly"));
        QString Text;
        if (!Send(C, Cur, [&] { Text = C.ExecuteString(); }))
            return Answered = false;
        // 200 without rows and 404 "No results found." both mean no rows; anything else is tried again.
        if (C.StatusCode() != 200 && C.StatusCode() != 404) {
            LogOnce(QStringLiteral("Reference rates %1: %2").arg(Cur, C.AnswerSummary()));
            return Answered = false;
        }
        if (C.StatusCode() == 200)
            Fresh = ReadRates(Text, Cur);
        return true;
    });
    std::lock_guard Lock(fMutex);
    if (!Answered)
        return LatestRate(Rows, Day);
    return LatestRate(fRates[Cur] = std::move(Rows), Day);
}

bool TPublicPrices::IsMoney(const QString& Sym) const {
    const QString M = AsMoney(Sym);
    return M == QStringLiteral("EUR") || RatedMoney().contains(M);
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

TExtended TPublicPrices::CloseOn(TRESTConnection& C, const QString& Pair, std::int64_t Day) {
    const TCloses& Days = PairDailyCloses(C, Pair);
    std::lock_guard Lock(fMutex);
    const auto It = Days.find(Day);
    return It == Days.end() ? 0 : It->second;
}

TExtended TPublicPrices::DailyClose(TRESTConnection& C, const QString& Sym, const QString& Fiat,
                                    std::int64_t Day) {
    if (AsMoney(Sym) == AsMoney(Fiat))
        return 1;
    if (IsMoney(Sym))
        return MoneyRatio(C, Sym, Fiat, Day);
    if (const TExtended Direct = CloseOn(C, Sym + Fiat, Day); Direct > 0)
        return Direct;
    if (const TExtended InUsd = CloseOn(C, Sym + QStringLiteral("USDT"), Day); InUsd > 0)
        return InUsd * MoneyRatio(C, QStringLiteral("USD"), Fiat, Day);
    if (Sym != QStringLiteral("BTC"))
        if (const TExtended InBtc = CloseOn(C, Sym + QStringLiteral("BTC"), Day); InBtc > 0)
            return InBtc * DailyClose(C, QStringLiteral("BTC"), Fiat, Day);
    LogOnce(QStringLiteral("No results for %1 - %2").arg(Sym, Fiat));
    return 0;
}

TExtended TPublicPrices::TickerPrice(TRESTConnection& C, const QString& Pair) {
    if (PairListed(Pair) == false)
        return 0;
    C.BaseURL = ServiceURLs().MarketData;
    C.Resource = QStringLiteral("api/v3/ticker/price");
    C.Method = THttpMethod::Get;
    C.ClearParams();
    C.AddParam(QStringLiteral("symbol"), Pair);
    std::optional<TJson> Answer;
    if (!Send(C, Pair, [&] { Answer = C.Execute(); }))
        return 0;
    if (IsUnlistedAnswer(C, Answer)) {
        LearnListed(Pair, false);
        return 0;
    }
    if (!Answer || !Answer->is_object() || !Answer->contains("price")) {
        LogOnce(QStringLiteral("Market data %1: %2").arg(Pair, C.AnswerSummary()));
        return 0;
    }
    LearnListed(Pair, true);
    return TextNumber((*Answer)["price"]);
}

TExtended TPublicPrices::CurrentIn(TRESTConnection& C, const QString& Sym, const QString& To) {
    const bool ToBtc = To == QStringLiteral("BTC");
    if (AsMoney(Sym) == AsMoney(To))
        return 1;
    if (IsMoney(Sym) && !ToBtc)
        return MoneyRatio(C, Sym, To, Today());
    if (const TExtended Direct = TickerPrice(C, Sym + To); Direct > 0)
        return Direct;
    if (ToBtc) {
        const TExtended Usd = CurrentIn(C, Sym, QStringLiteral("USD"));
        const TExtended Btc = Usd > 0 ? CurrentIn(C, QStringLiteral("BTC"), QStringLiteral("USD")) : 0;
        return Btc > 0 ? Usd / Btc : 0;
    }
    if (const TExtended InUsd = TickerPrice(C, Sym + QStringLiteral("USDT")); InUsd > 0)
        return InUsd * MoneyRatio(C, QStringLiteral("USD"), To, Today());
    if (Sym != QStringLiteral("BTC"))
        if (const TExtended InBtc = TickerPrice(C, Sym + QStringLiteral("BTC")); InBtc > 0)
            return InBtc * CurrentIn(C, QStringLiteral("BTC"), To);
    return 0;
}

void TPublicPrices::CurrentPrices(TRESTConnection& C, const QString& Sym, const QString& Fiat,
                                  TExtended& PriceFIAT, TExtended& PriceBTC) {
    PriceFIAT = CurrentIn(C, Sym, Fiat);
    PriceBTC = CurrentIn(C, Sym, QStringLiteral("BTC"));
    if (PriceFIAT == 0)
        LogOnce(QStringLiteral("No results for %1 - %2").arg(Sym, Fiat));
}

TPublicPrices::TCloses TPublicPrices::SymCandles(TRESTConnection& C, const QString& Sym, const QString& To,
                                                 int Kind, int Count) {
    const bool ToBtc = To == QStringLiteral("BTC");
    const auto Times = [&](const TCloses& Grid, const std::function<TExtended(std::int64_t)>& Value) {
        TCloses Out;
        for (const auto& Point : Grid)
            if (const TExtended V = Value(Point.first); V > 0)
                Out[Point.first] = V;
        return Out;
    };
    if (IsMoney(Sym) && !ToBtc) {
        // Money has no candles of its own: the rates of each candle's day, on BTC's time grid.
        const TCloses Grid = PairCandles(C, QStringLiteral("BTCUSDT"), Kind, Count);
        return Times(Grid, [&](std::int64_t Ms) { return MoneyRatio(C, Sym, To, Ms / kDayMs); });
    }
    if (TCloses Direct = PairCandles(C, Sym + To, Kind, Count); !Direct.empty())
        return Direct;
    if (ToBtc) {
        const TCloses Usd = PairCandles(C, Sym + QStringLiteral("USDT"), Kind, Count);
        const TCloses Btc = Usd.empty() ? TCloses() : PairCandles(C, QStringLiteral("BTCUSDT"), Kind, Count);
        return Times(Usd, [&](std::int64_t Ms) {
            const auto It = Btc.find(Ms);
            return It != Btc.end() && It->second > 0 ? Usd.at(Ms) / It->second : TExtended(0);
        });
    }
    if (const TCloses Usd = PairCandles(C, Sym + QStringLiteral("USDT"), Kind, Count); !Usd.empty())
        return Times(Usd, [&](std::int64_t Ms) {
            return Usd.at(Ms) * MoneyRatio(C, QStringLiteral("USD"), To, Ms / kDayMs);
        });
    if (Sym == QStringLiteral("BTC"))
        return {};
    const TCloses InBtc = PairCandles(C, Sym + QStringLiteral("BTC"), Kind, Count);
    const TCloses Btc = InBtc.empty() ? TCloses() : SymCandles(C, QStringLiteral("BTC"), To, Kind, Count);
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
