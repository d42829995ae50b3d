#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/HashPrimitives.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MoreConnectors.h"
#include "util/StrParseU.h"

#include <cmath>

namespace {

std::optional<TJson> GetBitfinexTrades(TLoadContext& Load, TRESTConnection& C, const QString& Symbol,
                                       const QString& Since) {
    const QString Nonce = QString::number(UnixNow());
    C.BaseURL = ServiceURLs().Exchanges[exBitfinex];
    C.Resource = QStringLiteral("v1/mytrades");
    C.Method = THttpMethod::Post;
    TJson Payload = TJson::object();
    Payload["request"] = "/v1/mytrades";
    Payload["nonce"] = Nonce.toStdString();
    Payload["symbol"] = Symbol.toStdString();
    Payload["timestamp"] = Since.toStdString();
    const QString Encoded = QString::fromLatin1(QByteArray::fromStdString(Payload.dump()).toBase64());
    C.ClearAndAddParam(QStringLiteral("X-BFX-APIKEY"), Load.Credentials.APIKey, TParamKind::HttpHeader);
    C.AddParam(QStringLiteral("X-BFX-PAYLOAD"), Encoded, TParamKind::HttpHeader);
    // Bitfinex documents the signature as lower-case hex, as Binance's.
    C.AddParam(QStringLiteral("X-BFX-SIGNATURE"),
               HMACSHA384Hex(Encoded, Load.Credentials.SecretKey).toLower(), TParamKind::HttpHeader);
    C.AddParam(QStringLiteral("nonce"), Nonce);
    C.AddParam(QStringLiteral("symbol"), Symbol);
    C.AddParam(QStringLiteral("timestamp"), Since);
    std::optional<TJson> Answer = C.Execute();
    Load.Log(QStringLiteral("Bitfinex: ") + C.Content());
    return Answer;
}

} // namespace

void LoadBitfinexTrades(TExchangeUpdater& Updater) {
    const QStringList Symbols = SplitPairItems(Updater.Exchanges()[exBitfinex]->Pairs());
    // From the newest trade's second itself: a trade at exactly that second may come back, and the
    // duplicate check of the load skips it.
    const QString Since =
        QString::number(LastTradeTimestamp(Updater.Ledger(), QStringLiteral("Bitfinex"), true));
    Updater.StartLoad(exBitfinex, [Symbols, Since](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        for (const QString& Symbol : Symbols) {
            if (Load.Cancelled())
                return;
            try {
                const std::optional<TJson> Value = GetBitfinexTrades(Load, C, Symbol, Since);
                if (!Value)
                    continue;
                if (!Value->is_array()) {
                    Load.ReportJsonError(*Value);
                    continue;
                }
                for (const TJson& Trade : *Value) {
                    auto T = std::make_unique<TTradeData>();
                    T->Init();
                    T->Exchange = QStringLiteral("Bitfinex");
                    SplitPair(Symbol, T->SymbolLeft, T->SymbolRight);
                    T->OrderId = MemberText(Trade, "tid");
                    T->IsBuyer =
                        MemberText(Trade, "type").compare(QStringLiteral("Buy"), Qt::CaseInsensitive) == 0;
                    T->Timestamp = DecimalTextToInt64(MemberText(Trade, "timestamp"));
                    T->Date = UTCToLocal(UnixSecondsToDateTime(T->Timestamp));
                    T->Qty = MemberNumber(Trade, "amount");
                    T->Price = MemberNumber(Trade, "price");
                    T->CommissionSymbol = MemberText(Trade, "fee_currency");
                    T->CommissionQty = std::fabs(MemberNumber(Trade, "fee_amount"));
                    if (!Load.AddTrade(std::move(T)))
                        return;
                }
            } catch (const std::exception& E) {
                Load.AddError(QString::fromUtf8(E.what()));
            }
        }
    });
}
