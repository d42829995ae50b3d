#include "exchanges/BitfinexLegacyConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"
#include "util/ExchangeCodes.h"
#include "util/TextParsing.h"

#include <cmath>

namespace {

// Bitfinex answers at most this many trades, newest first, unless asked for more.
constexpr int BitfinexPageSize = 50;

std::optional<TJson> GetBitfinexTrades(TLoadContext& Load, TRESTConnection& C, TGrowingNonce& Nonces,
                                       const QString& Symbol, const QString& Since, const QString& Until) {
    C.BaseURL = ServiceURLs().LegacyExchanges[exBitfinex];
    C.Resource = QStringLiteral("v1/mytrades");
    C.Method = THttpMethod::Post;
    C.ClearParams();
    C.Sign = [&Load, &Nonces, Symbol, Since, Until](TRESTConnection& R) {
        const QString Nonce = Nonces.Next();
        TJson Payload = TJson::object();
        Payload["request"] = "/v1/mytrades";
        Payload["nonce"] = Nonce.toStdString();
        Payload["symbol"] = Symbol.toStdString();
        Payload["timestamp"] = Since.toStdString();
        if (!Until.isEmpty())
            Payload["until"] = Until.toStdString();
        const QString Encoded = QString::fromLatin1(QByteArray::fromStdString(Payload.dump()).toBase64());
        R.AddParam(QStringLiteral("X-BFX-APIKEY"), Load.Credentials.APIKey, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("X-BFX-PAYLOAD"), Encoded, TParamKind::HttpHeader);
        // Bitfinex documents the signature as lower-case hex, as Binance's.
        R.AddParam(QStringLiteral("X-BFX-SIGNATURE"),
                   HMACSHA384Hex(Encoded, Load.Credentials.SecretKey).toLower(), TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("nonce"), Nonce);
        R.AddParam(QStringLiteral("symbol"), Symbol);
        R.AddParam(QStringLiteral("timestamp"), Since);
        if (!Until.isEmpty())
            R.AddParam(QStringLiteral("until"), Until);
    };
    std::optional<TJson> Answer = Load.Execute(C);
    Load.Log(QStringLiteral("Bitfinex: ") + C.Content());
    return Answer;
}

} // namespace

void LoadBitfinexTrades(TExchangeUpdater& Updater) {
    const QStringList Symbols = SplitPairItems(Updater.Exchanges()[exBitfinex]->Pairs());
    // From the newest trade's second itself: a trade at exactly that second may come back, and the
    // duplicate check of the load skips it.
    const QString Since =
        QString::number(LastTradeUnixSeconds(Updater.Ledger(), QStringLiteral("Bitfinex"), true));
    Updater.StartLoad(exBitfinex, [Symbols, Since](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        TGrowingNonce Nonce;
        for (const QString& Symbol : Symbols) {
            // A full answer may hide older trades: ask again for those up to the oldest one received.
            QString Until;
            while (!Load.Cancelled()) {
                // A failed page or an unreadable trade ends this symbol; the next one is still asked.
                try {
                    const std::optional<TJson> Value =
                        GetBitfinexTrades(Load, C, Nonce, Symbol, Since, Until);
                    if (!Value)
                        break;
                    if (!Value->is_array()) {
                        Load.ReportJsonError(*Value);
                        break;
                    }
                    QString Oldest; // as the exchange wrote it, to be sent back unchanged
                    TExtended OldestValue = 0;
                    for (const TJson& Trade : *Value) {
                        auto T = std::make_unique<TTradeData>();
                        T->Init();
                        T->Exchange = QStringLiteral("Bitfinex");
                        // Bitfinex's own codes (UST, IOT, …) as every reader names them.
                        if (!SplitBitfinexPair(Symbol, T->SymbolLeft, T->SymbolRight))
                            SplitPair(Symbol, T->SymbolLeft, T->SymbolRight);
                        T->OrderId = MemberText(Trade, "tid");
                        T->IsBuyer =
                            MemberText(Trade, "type").compare(QStringLiteral("Buy"), Qt::CaseInsensitive) ==
                            0;
                        const QString Stamp = MemberText(Trade, "timestamp");
                        const TExtended StampValue = ParseFloatDef(Stamp, 0);
                        if (Oldest.isEmpty() || StampValue < OldestValue) {
                            Oldest = Stamp;
                            OldestValue = StampValue;
                        }
                        T->Timestamp = DecimalTextToInt64(Stamp);
                        T->Date = UTCToLocal(UnixSecondsToDateTime(T->Timestamp));
                        T->Qty = MemberNumber(Trade, "amount");
                        T->Price = MemberNumber(Trade, "price");
                        T->CommissionSymbol = BitfinexCurrency(MemberText(Trade, "fee_currency"));
                        T->CommissionQty = std::fabs(MemberNumber(Trade, "fee_amount"));
                        if (!Load.AddTrade(std::move(T)))
                            return;
                    }
                    // The boundary trade comes back on the next page; the duplicate check skips it. A
                    // page that does not reach further back would repeat forever, so it ends the symbol.
                    const bool Older = Until.isEmpty() || OldestValue < ParseFloatDef(Until, 0);
                    if (static_cast<int>(Value->size()) < BitfinexPageSize || Oldest.isEmpty() || !Older)
                        break;
                    Until = Oldest;
                } catch (const std::exception& E) {
                    Load.AddError(QString::fromUtf8(E.what()));
                    break;
                }
            }
        }
    });
}
