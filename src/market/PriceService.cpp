#include "market/PriceService.h"

#include "app/BackgroundWork.h"
#include "app/Logger.h"
#include "core/TradeData.h"
#include "exchanges/RequestToolkit.h"
#include "util/StrParseU.h"

#include <QElapsedTimer>
#include <QThread>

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

TPriceService::TPriceService(TLogger& Logger, TBackgroundWork& Work) : fLogger(Logger), fWork(Work) {
    static const QElapsedTimer Since = [] {
        QElapsedTimer T;
        T.start();
        return T;
    }();
    TickCount = [] { return static_cast<std::uint32_t>(Since.elapsed()); };
    Sleep = [](int Ms) { QThread::msleep(static_cast<unsigned long>(Ms)); };
}

void TPriceService::SetAPIKey(const QString& Key) {
    QMutexLocker Lock(&fKeyMutex);
    fAPIKey = Key;
}

QString TPriceService::APIKey() const {
    QMutexLocker Lock(&fKeyMutex);
    return fAPIKey;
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
    try {
        C.ClearParams();
        AddAuthorization(C);
        C.AddParam(QStringLiteral("fsym"), ServiceSymbol(Sym));
        C.AddParam(QStringLiteral("tsyms"), Fiat + QStringLiteral(",BTC"));
        const std::optional<TJson> Answer = C.Execute();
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

TExtended TPriceService::GetHistoPrice(TRESTConnection& C, const QString& Sym, TDateTime Date,
                                       std::int64_t TimestampMs) {
    const QString Fiat = FIATCurrency();
    if (Sym == Fiat)
        return 1;
    if (const TExtended Cached = HistoFiatValues.Get(Fiat, Sym, Date); Cached > 0)
        return Cached;
    const std::uint32_t Elapsed = TickCount() - LastHistoCheck;
    if (Elapsed < 70)
        Sleep(static_cast<int>(70 - Elapsed));
    LastHistoCheck = TickCount();
    const QString Sent = ServiceSymbol(Sym);
    try {
        C.ClearParams();
        AddAuthorization(C);
        C.AddParam(QStringLiteral("fsym"), Sent);
        C.AddParam(QStringLiteral("tsyms"), Fiat);
        C.AddParam(QStringLiteral("ts"), QString::number(TimestampMs / 1000));
        const std::optional<TJson> Answer = C.Execute();
        const TJson* BySym = Answer ? Member(*Answer, Sent) : nullptr;
        const TJson* Price = BySym ? Member(*BySym, Fiat) : nullptr;
        if (Price) {
            const TExtended Result = JsonNumber(*Price);
            HistoFiatValues.Store(Fiat, Sym, Result, Date);
            return Result;
        }
        fLogger.Log(QStringLiteral("ERROR: History price -> ") + C.Content(), false);
    } catch (const std::exception& E) {
        fLogger.Log(QStringLiteral("ERROR: History price -> ") + QString::fromUtf8(E.what()), false);
    }
    return 0;
}

int TPriceService::GetHistoSeries(TRESTConnection& C, const QString& Sym, TResAr& Data, int Aggregate,
                                  int Limit, int Kind, const QString& ToSym) {
    Data.clear();
    if (Sym == ToSym) {
        Data.assign(static_cast<size_t>(std::max(Limit + 1, 0)), 1);
        return static_cast<int>(Data.size());
    }
    static const QString Resources[] = {QStringLiteral("data/histominute"), QStringLiteral("data/histohour"),
                                        QStringLiteral("data/histoday")};
    const QString Sent = ServiceSymbol(Sym);
    try {
        PreparePriceRequest(C, Resources[std::clamp(Kind, 0, 2)]);
        AddAuthorization(C);
        C.AddParam(QStringLiteral("fsym"), Sent);
        C.AddParam(QStringLiteral("tsym"), ToSym);
        C.AddParam(QStringLiteral("e"), QStringLiteral("CCCAGG"));
        C.AddParam(QStringLiteral("limit"), QString::number(Limit));
        if (Aggregate > 1)
            C.AddParam(QStringLiteral("aggregate"), QString::number(Aggregate));
        const std::optional<TJson> Answer = C.Execute();
        if (const TJson* Series = Answer ? Member(*Answer, QStringLiteral("Data")) : nullptr;
            Series && Series->is_array())
            for (const TJson& Point : *Series)
                if (const TJson* Close = Member(Point, QStringLiteral("close")))
                    if (const TExtended V = JsonNumber(*Close); V > 0)
                        Data.push_back(V);
        if (Data.empty())
            fLogger.Log(QStringLiteral("No results for %1 - %2").arg(Sent, ToSym), false);
    } catch (const std::exception& E) {
        fLogger.Log(QStringLiteral("ERROR: ") + QString::fromUtf8(E.what()), false);
    }
    return static_cast<int>(Data.size());
}
