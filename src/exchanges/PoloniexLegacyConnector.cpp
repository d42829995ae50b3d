#include "exchanges/PoloniexLegacyConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"

#include <stdexcept>

// Poloniex answers at most this many trades for all pairs together, newest first.
constexpr std::size_t PoloniexPageSize = 10000;

void LoadPoloniexTrades(TExchangeUpdater& Updater) {
    // Poloniex's "start" is in seconds of UTC.
    const QString Start =
        QString::number(LastTradeUnixSeconds(Updater.Ledger(), QStringLiteral("Poloniex"), true));
    Updater.StartLoad(exPoloniex, [Start](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        // A full answer may hide older trades: ask again for those up to the oldest second received.
        QString End;
        TGrowingNonce Nonces(1000);
        while (!Load.Cancelled()) {
            C.BaseURL = ServiceURLs().LegacyExchanges[exPoloniex];
            C.Resource = QStringLiteral("tradingApi");
            C.Method = THttpMethod::Post;
            C.FollowRedirects = true;
            C.ClearParams();
            C.Sign = [&Load, &Nonces, Start, End](TRESTConnection& R) {
                const QString Nonce = Nonces.Next();
                R.AddParam(QStringLiteral("command"), QStringLiteral("returnTradeHistory"));
                R.AddParam(QStringLiteral("nonce"), Nonce);
                R.AddParam(QStringLiteral("currencyPair"), QStringLiteral("all"));
                R.AddParam(QStringLiteral("limit"), QStringLiteral("10000"));
                R.AddParam(QStringLiteral("start"), Start);
                QString Body =
                    QStringLiteral(
                        "command=returnTradeHistory&nonce=%1&currencyPair=all&limit=10000&start=%2")
                        .arg(Nonce, Start);
                if (!End.isEmpty()) {
                    R.AddParam(QStringLiteral("end"), End);
                    Body += QStringLiteral("&end=") + End;
                }
                R.AddParam(QStringLiteral("Key"), Load.Credentials.APIKey, TParamKind::HttpHeader);
                R.AddParam(QStringLiteral("Sign"), HMACSHA512Hex(Body, Load.Credentials.SecretKey),
                           TParamKind::HttpHeader);
            };
            const std::optional<TJson> Value = Load.Execute(C);
            Load.Log(QStringLiteral("Poloniex: ") + C.Content());
            if (!Value)
                return;
            if (!Value->is_object()) {
                Load.ReportJsonError(*Value);
                return;
            }
            std::size_t Received = 0;
            std::int64_t Oldest = 0;
            for (auto Pair = Value->begin(); Pair != Value->end(); ++Pair) {
                const QString Name = QString::fromStdString(Pair.key());
                if (!Pair.value().is_array())
                    throw std::runtime_error("\"" + Pair.key() + "\" is not a list of trades");
                const qsizetype Cut = Name.indexOf(u'_');
                for (const TJson& Trade : Pair.value()) {
                    auto T = std::make_unique<TTradeData>();
                    T->Init();
                    T->Exchange = QStringLiteral("Poloniex");
                    T->SymbolRight = Cut >= 0 ? Name.left(Cut) : Name;
                    T->SymbolLeft = Cut >= 0 ? Name.mid(Cut + 1) : QString();
                    T->CommissionSymbol = T->SymbolRight;
                    T->OrderId = MemberText(Trade, "tradeID");
                    const TDateTime UTC = ISOToDateTime(MemberText(Trade, "date"));
                    const std::int64_t Second = DateTimeToUnixSeconds(UTC);
                    if (Received++ == 0 || Second < Oldest)
                        Oldest = Second;
                    T->Date = UTCToLocal(UTC);
                    T->Timestamp = DateTimeToUnixSeconds(T->Date) * 1000;
                    T->IsBuyer =
                        MemberText(Trade, "type").compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0;
                    T->Qty = MemberNumber(Trade, "amount");
                    T->Price = MemberNumber(Trade, "rate");
                    T->CommissionQty = MemberNumber(Trade, "fee");
                    if (!Load.AddTrade(std::move(T)))
                        return;
                }
            }
            // The trades of the boundary second come back on the next page; the duplicate check skips
            // them. A page that does not reach further back would repeat forever, so it ends the load.
            if (Received < PoloniexPageSize || (!End.isEmpty() && Oldest >= End.toLongLong()))
                return;
            End = QString::number(Oldest);
        }
    });
}
