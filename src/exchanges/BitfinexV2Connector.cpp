#include "core/LedgerQueries.h"
#include "exchanges/CurrentConnectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/HashPrimitives.h"
#include "exchanges/JsonFields.h"
#include "util/TextParsing.h"

#include <stdexcept>

namespace {

constexpr int BitfinexPageSize = 2500;
const QString TradesPath = QStringLiteral("/api/v2/auth/r/trades/hist");

// [ID, SYMBOL, MTS_CREATE, ORDER_ID, EXEC_AMOUNT, EXEC_PRICE, ORDER_TYPE, ORDER_PRICE, MAKER, FEE,
// FEE_CURRENCY, ...]; the sign of the amount is the side.
TFill BitfinexFill(const TJson& Row) {
    if (!Row.is_array() || Row.size() < 11)
        throw std::runtime_error("A trade is not a list of at least 11 fields");
    TFill F;
    F.Id = JsonText(Row[0]);
    QString Symbol = JsonText(Row[1]);
    if (Symbol.startsWith(u't'))
        Symbol.remove(0, 1);
    if (Symbol.contains(u':')) {
        F.Base = Symbol.section(u':', 0, 0);
        F.Quote = Symbol.section(u':', 1);
    } else {
        SplitPair(Symbol, F.Base, F.Quote);
    }
    F.UnixMs = JsonText(Row[2]).toLongLong();
    const TExtended Amount = ParseFloat(JsonText(Row[4]));
    F.IsBuy = Amount > 0;
    F.Qty = Amount;
    F.Price = ParseFloat(JsonText(Row[5]));
    F.Fee = ParseFloat(JsonText(Row[9]));
    F.FeeCurrency = JsonText(Row[10]);
    return F;
}

} // namespace

void LoadBitfinexFills(TExchangeUpdater& Updater) {
    const TTradeData* Newest = NewestEntry(Updater.Ledger(), QStringLiteral("Bitfinex"), true);
    // From the newest trade's millisecond itself: the start is inclusive, the duplicate check skips
    // what comes back.
    const std::int64_t Since = Newest ? LocalDateTimeToUnixSeconds(Newest->Date) * 1000 : 0;
    Updater.StartLoad(exBitfinex, [Since](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        for (std::int64_t Start = Since; !Load.Cancelled();) {
            TJson Body = TJson::object();
            Body["start"] = Start;
            Body["limit"] = BitfinexPageSize;
            Body["sort"] = 1;
            const QString Text = QString::fromStdString(Body.dump());
            C.BaseURL = ServiceURLs().Exchanges[exBitfinex];
            C.Resource = QStringLiteral("v2/auth/r/trades/hist");
            C.Method = THttpMethod::Post;
            C.ContentType = QStringLiteral("application/json");
            C.ClearParams();
            C.AddBody(Body);
            C.Sign = [&Load, Text](TRESTConnection& R) {
                // Microseconds: larger than the legacy API's nonces, which a key then refuses.
                const QString N = MicrosecondNonce();
                R.AddParam(QStringLiteral("bfx-nonce"), N, TParamKind::HttpHeader);
                R.AddParam(QStringLiteral("bfx-apikey"), Load.Credentials.APIKey, TParamKind::HttpHeader);
                R.AddParam(QStringLiteral("bfx-signature"),
                           HMACSHA384Hex(TradesPath + N + Text, Load.Credentials.SecretKey).toLower(),
                           TParamKind::HttpHeader);
            };
            std::optional<TJson> Value;
            try {
                Value = Load.Execute(C);
            } catch (const std::runtime_error&) {
                // Bitfinex answers a refusal with status 500 and ["error", code, text].
                const TJson Answer = TJson::parse(C.ContentBytes().toStdString(), nullptr, false);
                if (!C.IsCancelled() && Answer.is_array() && !Answer.empty() && Answer[0] == "error") {
                    Load.AddError(AnswerMessage(Answer));
                    return;
                }
                throw;
            }
            if (!Value)
                return;
            if (C.StatusCode() >= 400 || !Value->is_array() || (!Value->empty() && (*Value)[0] == "error")) {
                Load.AddError(AnswerMessage(*Value));
                return;
            }
            std::int64_t Last = Start;
            for (const TJson& Row : *Value) {
                const TFill F = BitfinexFill(Row);
                Last = std::max(Last, F.UnixMs);
                if (!Load.AddTrade(FillEntry(Load.Name, F)))
                    return;
            }
            // A full page whose newest millisecond does not move on would be asked again for ever.
            if (static_cast<int>(Value->size()) < BitfinexPageSize || Last == Start)
                return;
            Start = Last;
        }
    });
}
