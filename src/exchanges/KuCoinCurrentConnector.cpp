#include "exchanges/KuCoinCurrentConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"

#include <QDateTime>
#include <map>

namespace {

constexpr int KuCoinPageSize = 100;
constexpr std::int64_t DayMs = 86400000;
constexpr std::int64_t KuCoinWindowMs = 7 * DayMs;
constexpr std::int64_t KuCoinKeepsMs = 90 * DayMs;

const TFillMembers KuCoinFill = {"tradeId", "createdAt", "symbol", u'-',         "side",
                                 "price",   "size",      "fee",    "feeCurrency"};

} // namespace

QString KuCoinSign(const QString& Text, const QString& Secret) {
    return QString::fromLatin1(HMACSHA256Bytes(Text, Secret.toUtf8()).toBase64());
}

namespace {
// Every fill of Symbol in [Start, End] (Unix ms), newest first, page by page with lastId; false when
// the load failed or was cancelled.
bool LoadWindow(TLoadContext& Load, TRESTConnection& C, const QString& Passphrase, const QString& Symbol,
                std::int64_t Start, std::int64_t End) {
    QString LastId;
    while (!Load.Cancelled()) {
        C.BaseURL = ServiceURLs().Exchanges[exKuCoin];
        C.Resource = QStringLiteral("api/v1/hf/fills");
        C.Method = THttpMethod::Get;
        C.ClearParams();
        QString Query;
        AddQueryParam(C, QStringLiteral("symbol"), Query, Symbol);
        AddQueryParam(C, QStringLiteral("startAt"), Query, QString::number(Start));
        AddQueryParam(C, QStringLiteral("endAt"), Query, QString::number(End));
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
            R.AddParam(QStringLiteral("KC-API-KEY-VERSION"), QStringLiteral("2"), TParamKind::HttpHeader);
        };
        const std::optional<TJson> Value = Load.Execute(C);
        if (!Value)
            return false;
        if (C.StatusCode() >= 400 || !Value->is_object() || !Value->contains("code") ||
            MemberText(*Value, "code") != QStringLiteral("200000") || !Value->contains("data") ||
            !(*Value)["data"].is_object()) {
            Load.AddError(AnswerMessage(*Value));
            return false;
        }
        const TJson& Data = (*Value)["data"];
        const TJson& Items = Data.contains("items") ? Data["items"] : TJson::array();
        for (const TJson& Item : Items)
            if (!Load.AddTrade(FillEntry(Load.Name, FillFromMembers(Item, KuCoinFill))))
                return false;
        const QString Next = Data.contains("lastId") ? MemberText(Data, "lastId") : QString();
        if (static_cast<int>(Items.size()) < KuCoinPageSize || Next.isEmpty() || Next == LastId)
            return true;
        LastId = Next;
    }
    return false;
}
} // namespace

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
        const std::int64_t Now = QDateTime::currentMSecsSinceEpoch();
        bool FirstUpdate = false;
        for (const QString& Symbol : Symbols) {
            // The service answers windows of at most seven days and keeps fills for three months:
            // walk back from now, window by window, to the newest fill held (or as far as it keeps).
            const std::int64_t Floor = std::max(Since.at(Symbol), Now - KuCoinKeepsMs);
            FirstUpdate = FirstUpdate || Since.at(Symbol) == 0;
            for (std::int64_t End = Now; End >= Floor && !Load.Cancelled();) {
                const std::int64_t Start = std::max(Floor, End - KuCoinWindowMs + 1);
                if (!LoadWindow(Load, C, Passphrase, Symbol, Start, End))
                    return;
                End = Start - 1;
            }
        }
        if (FirstUpdate)
            Load.AddNote(
                QStringLiteral("KuCoin keeps fills for three months; import its trade history export for "
                               "older ones"));
    });
}
