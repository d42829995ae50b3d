#include "exchanges/BinanceConnector.h"

#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"
#include "util/TextParsing.h"

#include <stdexcept>

namespace {

std::unique_ptr<TTradeData> ParseBinanceTrade(const QString& Symbol, const TJson& Trade) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Exchange = QStringLiteral("Binance");
    SplitPair(Symbol, T->SymbolLeft, T->SymbolRight);
    bool Ok = false;
    const qint64 Time = MemberText(Trade, "time").toLongLong(&Ok);
    T->Timestamp = Ok ? Time : 0;
    T->Date = UTCToLocal(UnixSecondsToDateTime(T->Timestamp / 1000));
    T->OrderId = MemberText(Trade, "id");
    T->IsBuyer = MemberText(Trade, "isBuyer").compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    T->Qty = MemberNumber(Trade, "qty");
    T->Price = MemberNumber(Trade, "price");
    T->CommissionSymbol = MemberText(Trade, "commissionAsset");
    T->CommissionQty = MemberNumber(Trade, "commission");
    return T;
}

void LoadPair(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock, const QString& Symbol) {
    const QString LastId = Load.LastTradeOrderId(Symbol);
    qint64 FromId = 0;
    if (!LastId.isEmpty()) {
        bool Ok = false;
        FromId = LastId.toLongLong(&Ok) + 1;
        if (!Ok)
            throw std::runtime_error(
                QStringLiteral("'%1' is not a valid trade id").arg(LastId).toStdString());
    }
    for (;;) {
        PrepareBinanceRequest(C, QStringLiteral("api/v3/myTrades"), Load.Credentials);
        C.Sign = [&](TRESTConnection& R) {
            QString Query;
            AddQueryParam(R, QStringLiteral("symbol"), Query, Symbol);
            AddQueryParam(R, QStringLiteral("timestamp"), Query, Clock.Now());
            AddQueryParam(R, QStringLiteral("fromId"), Query, QString::number(FromId));
            AddQueryParam(R, QStringLiteral("limit"), Query, QString::number(BinancePageLimit));
            SignBinanceQuery(R, Query, Load.Credentials);
        };
        const std::optional<TJson> Value = Load.Execute(C);
        if (!Value)
            return;
        if (!Value->is_array()) {
            Load.ReportJsonError(*Value);
            return;
        }
        qint64 LastSeen = FromId - 1;
        for (const TJson& Trade : *Value) {
            auto Entry = ParseBinanceTrade(Symbol, Trade);
            bool Ok = false;
            const qint64 Id = Entry->OrderId.toLongLong(&Ok);
            if (Ok && Id > LastSeen)
                LastSeen = Id;
            if (!Load.AddTrade(std::move(Entry)))
                return;
        }
        // A full page may have more behind it; trade ids only grow.
        if (static_cast<int>(Value->size()) < BinancePageLimit || LastSeen < FromId || Load.Cancelled())
            return;
        FromId = LastSeen + 1;
    }
}

} // namespace

TBinanceClock::TBinanceClock(TRESTConnection& C, const TExchangeCredentials& Credentials) {
    bool Ok = false;
    fServerTime = GetBinanceServerTime(C, Credentials).toLongLong(&Ok);
    if (!Ok)
        fServerTime = 0;
    fSince.start();
}

void LoadBinanceTrades(TExchangeUpdater& Updater) {
    // Binance knows its symbols in capitals only; "eth/btc" is meant as ETHBTC.
    QStringList Symbols = SplitPairItems(Updater.Exchanges()[exBinance]->Pairs());
    for (QString& Symbol : Symbols)
        Symbol = Symbol.toUpper();
    Updater.StartLoad(exBinance, [Symbols](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        const TBinanceClock Clock(C, Load.Credentials);
        for (const QString& Symbol : Symbols) {
            if (Load.Cancelled())
                return;
            try {
                LoadPair(Load, C, Clock, Symbol);
            } catch (const std::exception& E) {
                Load.AddError(QString::fromUtf8(E.what()));
            }
        }
        if (!Load.Failed() && !Load.Cancelled())
            LoadBinanceMovements(Load, C, Clock);
    });
}

void PrepareBinanceRequest(TRESTConnection& C, const QString& Resource, const TExchangeCredentials& Binance) {
    C.BaseURL = ServiceURLs().Exchanges[exBinance];
    C.Resource = Resource;
    C.ClearAndAddParam(QStringLiteral("X-MBX-APIKEY"), Binance.APIKey, TParamKind::HttpHeader);
}

void SignBinanceQuery(TRESTConnection& C, const QString& Query, const TExchangeCredentials& Binance) {
    QString Copy = Query;
    AddQueryParam(C, QStringLiteral("signature"), Copy, HMACSHA256Hex(Query, Binance.SecretKey).toLower());
}

QString GetBinanceServerTime(TRESTConnection& C, const TExchangeCredentials& Binance) {
    PrepareBinanceRequest(C, QStringLiteral("api/v1/time"), Binance);
    const std::optional<TJson> Answer = C.Execute();
    if (!Answer)
        throw std::runtime_error(C.AnswerSummary().toStdString());
    if (!Answer->is_object() || !Answer->contains("serverTime"))
        throw std::runtime_error("No server time in the answer");
    const TJson& Time = (*Answer)["serverTime"];
    return Time.is_string() ? QString::fromStdString(Time.get<std::string>())
                            : QString::fromStdString(Time.dump());
}
