#include "core/LedgerQueries.h"
#include "exchanges/CurrentConnectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/HashPrimitives.h"
#include "exchanges/JsonFields.h"

#include <QDateTime>
#include <map>

namespace {

constexpr int KuCoinPageSize = 100;

const TFillMembers KuCoinFill = {"tradeId", "createdAt", "symbol", u'-',         "side",
                                 "price",   "size",      "fee",    "feeCurrency"};

} // namespace

QString KuCoinSign(const QString& Text, const QString& Secret) {
    return QString::fromLatin1(HMACSHA256Bytes(Text, Secret.toUtf8()).toBase64());
}

void LoadKuCoinFills(TExchangeUpdater& Updater) {
    // Per pair: back to the newest fill of that pair the ledger holds.
    std::map<QString, std::int64_t> Since;
    const QStringList Symbols = DashedPairItems(Updater.Exchanges()[exKuCoin]->Pairs());
    for (const QString& Symbol : Symbols) {
        const TTradeData* Newest =
            NewestEntry(Updater.Ledger(), QStringLiteral("KuCoin"), true, QString(Symbol).remove(u'-'));
        Since[Symbol] = Newest ? LocalDateTimeToUnixSeconds(Newest->Date) * 1000 : 0;
    }
    Updater.StartLoad(exKuCoin, [Symbols, Since](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        const QString Passphrase = KuCoinSign(Load.Credentials.Passphrase, Load.Credentials.SecretKey);
        for (const QString& Symbol : Symbols) {
            QString LastId;
            while (!Load.Cancelled()) {
                C.BaseURL = ServiceURLs().Exchanges[exKuCoin];
                C.Resource = QStringLiteral("api/v1/hf/fills");
                C.Method = THttpMethod::Get;
                C.ClearParams();
                QString Query;
                AddQueryParam(C, QStringLiteral("symbol"), Query, Symbol);
                AddQueryParam(C, QStringLiteral("limit"), Query, QString::number(KuCoinPageSize));
                if (!LastId.isEmpty())
                    AddQueryParam(C, QStringLiteral("lastId"), Query, LastId);
                C.Sign = [&Load, &Passphrase, Query](TRESTConnection& R) {
                    const QString Timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
                    const QString ToSign =
                        Timestamp + QStringLiteral("GET") + QStringLiteral("/api/v1/hf/fills?") + Query;
                    R.AddParam(QStringLiteral("KC-API-KEY"), Load.Credentials.APIKey, TParamKind::HttpHeader);
                    R.AddParam(QStringLiteral("KC-API-SIGN"), KuCoinSign(ToSign, Load.Credentials.SecretKey),
                               TParamKind::HttpHeader);
                    R.AddParam(QStringLiteral("KC-API-TIMESTAMP"), Timestamp, TParamKind::HttpHeader);
                    R.AddParam(QStringLiteral("KC-API-PASSPHRASE"), Passphrase, TParamKind::HttpHeader);
                    R.AddParam(QStringLiteral("KC-API-KEY-VERSION"), QStringLiteral("2"),
                               TParamKind::HttpHeader);
                };
                const std::optional<TJson> Value = Load.Execute(C);
                if (!Value)
                    return;
                if (C.StatusCode() >= 400 || !Value->is_object() || !Value->contains("code") ||
                    MemberText(*Value, "code") != QStringLiteral("200000") || !Value->contains("data") ||
                    !(*Value)["data"].is_object()) {
                    Load.AddError(AnswerMessage(*Value));
                    return;
                }
                const TJson& Data = (*Value)["data"];
                const TJson& Items = Data.contains("items") ? Data["items"] : TJson::array();
                bool Older = false; // reached what the ledger holds
                for (const TJson& Item : Items) {
                    const TFill F = FillFromMembers(Item, KuCoinFill);
                    if (F.UnixMs < Since.at(Symbol)) {
                        Older = true;
                        break;
                    }
                    if (!Load.AddTrade(FillEntry(Load.Name, F)))
                        return;
                }
                const QString Next = Data.contains("lastId") ? MemberText(Data, "lastId") : QString();
                if (Older || static_cast<int>(Items.size()) < KuCoinPageSize || Next.isEmpty() ||
                    Next == LastId)
                    break;
                LastId = Next;
            }
        }
    });
}
