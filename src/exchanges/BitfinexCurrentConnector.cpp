#include "exchanges/BitfinexCurrentConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "net/CallCounter.h"
#include "net/HashPrimitives.h"
#include "util/ExchangeCodes.h"
#include "util/TextParsing.h"

#include <set>

#include <stdexcept>

namespace {

constexpr int BitfinexPageSize = 2500;

// [ID, SYMBOL, MTS_CREATE, ORDER_ID, EXEC_AMOUNT, EXEC_PRICE, ORDER_TYPE, ORDER_PRICE, MAKER, FEE,
// FEE_CURRENCY, ...]; the sign of the amount is the side, FEE is below 0 when paid and above 0 for a
// rebate, and currencies are Bitfinex's own codes (UST for Tether).
TFill BitfinexFill(const TJson& Row) {
    if (!Row.is_array() || Row.size() < 11)
        throw std::runtime_error("A trade is not a list of at least 11 fields");
    TFill F;
    F.Id = JsonText(Row[0]);
    if (!SplitBitfinexPair(JsonText(Row[1]), F.Base, F.Quote))
        throw std::runtime_error(
            QStringLiteral("A trade's pair \"%1\" is not understood").arg(JsonText(Row[1])).toStdString());
    F.UnixMs = JsonText(Row[2]).toLongLong();
    const TExtended Amount = ParseFloat(JsonText(Row[4]));
    F.IsBuy = Amount > 0;
    F.Qty = Amount;
    F.Price = ParseFloat(JsonText(Row[5]));
    F.Fee = -ParseFloat(JsonText(Row[9]));
    F.FeeCurrency = BitfinexCurrency(JsonText(Row[10]));
    return F;
}

// What a fill was traded on: spot orders are the "EXCHANGE …" types; the others trade on margin, and
// derivative pairs carry F0 ("tBTCF0:USTF0").
enum class TBitfinexMarket { Spot, Margin, Derivative };
TBitfinexMarket MarketOf(const TJson& Row) {
    if (JsonText(Row[1]).contains(QStringLiteral("F0")))
        return TBitfinexMarket::Derivative;
    return JsonText(Row[6]).startsWith(QStringLiteral("EXCHANGE"), Qt::CaseInsensitive)
               ? TBitfinexMarket::Spot
               : TBitfinexMarket::Margin;
}

} // namespace

std::optional<TJson> BitfinexPost(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                                  const TJson& Body) {
    // 90 requests a minute for these endpoints; one counter per process, as the limit is the key's.
    static TCallCounter Counter = TCallCounter::PerWindow(90, 60);
    Counter.Before(1, Load.CancelFlag().get());
    const QString Text = QString::fromStdString(Body.dump());
    const QString SignedPath = QStringLiteral("/api/v2/auth/r/") + Path;
    C.BaseURL = ServiceURLs().Exchanges[exBitfinex];
    C.Resource = QStringLiteral("v2/auth/r/") + Path;
    C.Method = THttpMethod::Post;
    C.ContentType = QStringLiteral("application/json");
    C.ClearParams();
    C.AddBody(Body);
    C.Sign = [&Load, Text, SignedPath](TRESTConnection& R) {
        // Microseconds: larger than the legacy API's nonces, which a key then refuses.
        const QString N = MicrosecondNonce();
        R.AddParam(QStringLiteral("bfx-nonce"), N, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("bfx-apikey"), Load.Credentials.APIKey, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("bfx-signature"),
                   HMACSHA384Hex(SignedPath + N + Text, Load.Credentials.SecretKey).toLower(),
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
            return std::nullopt;
        }
        throw;
    }
    if (!Value)
        return std::nullopt;
    if (C.StatusCode() >= 400 || !Value->is_array() || (!Value->empty() && (*Value)[0] == "error")) {
        Load.AddError(AnswerMessage(*Value));
        return std::nullopt;
    }
    return Value;
}

void LoadBitfinexFills(TExchangeUpdater& Updater) {
    const TTradeData* Newest = NewestEntry(Updater.Ledger(), QStringLiteral("Bitfinex"), true);
    // From the newest trade's millisecond itself: the start is inclusive, the duplicate check skips
    // what comes back.
    const std::int64_t Since = Newest ? LocalDateTimeToUnixSeconds(Newest->Date) * 1000 : 0;
    Updater.StartLoad(exBitfinex, [Since](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        std::set<QString> Left; // margin and derivative fills, each counted once across pages
        int Margin = 0, Derivative = 0;
        struct TSayLeft {
            TLoadContext& Load;
            int &Margin, &Derivative;
            ~TSayLeft() {
                if (Load.Failed() || Load.Cancelled())
                    return;
                const auto Say = [this](int Count, const char* What) {
                    if (Count > 0)
                        Load.AddNote(
                            QStringLiteral("%1 %2 fill%3 not loaded")
                                .arg(Count)
                                .arg(QLatin1String(What), Count == 1 ? QString() : QStringLiteral("s")));
                };
                Say(Margin, "margin");
                Say(Derivative, "derivative");
            }
        } SayLeft{Load, Margin, Derivative};
        for (std::int64_t Start = Since; !Load.Cancelled();) {
            TJson Body = TJson::object();
            Body["start"] = Start;
            Body["limit"] = BitfinexPageSize;
            Body["sort"] = 1;
            const std::optional<TJson> Value = BitfinexPost(Load, C, QStringLiteral("trades/hist"), Body);
            if (!Value)
                return;
            std::int64_t Last = Start;
            for (const TJson& Row : *Value) {
                const TFill F = BitfinexFill(Row);
                Last = std::max(Last, F.UnixMs);
                // The ledger holds spot trades: a margin or derivative fill is no exchange of coins.
                if (const TBitfinexMarket Market = MarketOf(Row); Market != TBitfinexMarket::Spot) {
                    if (Left.insert(F.Id).second)
                        ++(Market == TBitfinexMarket::Margin ? Margin : Derivative);
                    continue;
                }
                if (!Load.AddTrade(FillEntry(Load.Name, F)))
                    return;
            }
            // A full page whose newest millisecond does not move on would be asked again for ever.
            if (static_cast<int>(Value->size()) < BitfinexPageSize || Last == Start)
                break;
            Start = Last;
        }
        if (!Load.Failed())
            LoadBitfinexMovements(Load, C);
    });
}
