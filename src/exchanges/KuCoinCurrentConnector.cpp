#include "exchanges/KuCoinCurrentConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "net/HashPrimitives.h"

#include <QDateTime>
#include <map>

namespace {

constexpr int KuCoinPageSize = 100;
constexpr std::int64_t KuCoinWindowMs = 7 * DayMs;
constexpr std::int64_t KuCoinKeepsMs = 90 * DayMs;

const TFillMembers KuCoinFill = {"tradeId", "createdAt", "symbol", u'-',         "side",
                                 "price",   "size",      "fee",    "feeCurrency"};

} // namespace

QString KuCoinSign(const QString& Text, const QString& Secret) {
    return QString::fromLatin1(HMACSHA256Bytes(Text, Secret.toUtf8()).toBase64());
}

std::optional<TJson> KuCoinGet(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                               const std::vector<std::pair<QString, QString>>& Params) {
    C.BaseURL = ServiceURLs().Exchanges[exKuCoin];
    C.Resource = Path.mid(1);
    C.Method = THttpMethod::Get;
    C.ClearParams();
    QString Query;
    for (const auto& [Name, Value] : Params)
        AddQueryParam(C, Name, Query, Value);
    const QString Passphrase = KuCoinSign(Load.Credentials.Passphrase, Load.Credentials.SecretKey);
    C.Sign = [&Load, Passphrase, Path, Query](TRESTConnection& R) {
        const QString Timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        // The path as requested: a query only when there is one.
        const QString ToSign =
            Timestamp + QStringLiteral("GET") + Path + (Query.isEmpty() ? QString() : u'?' + Query);
        R.AddParam(QStringLiteral("KC-API-KEY"), Load.Credentials.APIKey, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("KC-API-SIGN"), KuCoinSign(ToSign, Load.Credentials.SecretKey),
                   TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("KC-API-TIMESTAMP"), Timestamp, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("KC-API-PASSPHRASE"), Passphrase, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("KC-API-KEY-VERSION"), QStringLiteral("2"), TParamKind::HttpHeader);
    };
    const std::optional<TJson> Value = Load.Execute(C);
    if (!Value)
        return std::nullopt;
    // KuCoin says in every answer how much of its pool's weight is left until the pool is refilled: with
    // less than the next request's weight (at most 5) left, the next request waits for the refill.
    bool Ok = false, ResetOk = false;
    const int Remaining = C.ResponseHeader(QStringLiteral("gw-ratelimit-remaining")).toInt(&Ok);
    const int Reset = C.ResponseHeader(QStringLiteral("gw-ratelimit-reset")).toInt(&ResetOk);
    if (Ok && ResetOk && Remaining < 5 && Reset > 0)
        WaitBeforeRequest(std::min(Reset, 30000), Load.CancelFlag().get());
    if (C.StatusCode() >= 400 || !Value->is_object() || !Value->contains("code") ||
        MemberText(*Value, "code") != QStringLiteral("200000") || !Value->contains("data") ||
        !((*Value)["data"].is_object() || (*Value)["data"].is_array())) {
        Load.AddError(AnswerMessage(*Value));
        return std::nullopt;
    }
    return (*Value)["data"];
}

namespace {
// Every fill of Symbol in [Start, End] (Unix ms), newest first, page by page with lastId; false when
// the load failed or was cancelled.
bool LoadWindow(TLoadContext& Load, TRESTConnection& C, const QString& Symbol, std::int64_t Start,
                std::int64_t End) {
    QString LastId;
    while (!Load.Cancelled()) {
        std::vector<std::pair<QString, QString>> Params{
            {QStringLiteral("symbol"), Symbol},
            {QStringLiteral("startAt"), QString::number(Start)},
            {QStringLiteral("endAt"), QString::number(End)},
            {QStringLiteral("limit"), QString::number(KuCoinPageSize)}};
        if (!LastId.isEmpty())
            Params.emplace_back(QStringLiteral("lastId"), LastId);
        const std::optional<TJson> Data = KuCoinGet(Load, C, QStringLiteral("/api/v1/hf/fills"), Params);
        if (!Data)
            return false;
        const TJson& Items = Data->contains("items") ? (*Data)["items"] : TJson::array();
        for (const TJson& Item : Items)
            if (!Load.AddTrade(FillEntry(Load.Name, FillFromMembers(Item, KuCoinFill))))
                return false;
        const QString Next = Data->contains("lastId") ? MemberText(*Data, "lastId") : QString();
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
        const std::int64_t Now = QDateTime::currentMSecsSinceEpoch();
        bool FirstUpdate = false;
        for (const QString& Symbol : Symbols) {
            // The service answers windows of at most seven days and keeps fills for three months:
            // walk back from now, window by window, to the newest fill held (or as far as it keeps).
            const std::int64_t Floor = std::max(Since.at(Symbol), Now - KuCoinKeepsMs);
            FirstUpdate = FirstUpdate || Since.at(Symbol) == 0;
            for (std::int64_t End = Now; End >= Floor && !Load.Cancelled();) {
                const std::int64_t Start = std::max(Floor, End - KuCoinWindowMs + 1);
                if (!LoadWindow(Load, C, Symbol, Start, End))
                    return;
                End = Start - 1;
            }
        }
        if (FirstUpdate)
            Load.AddNote(
                QStringLiteral("KuCoin keeps fills for three months; import its trade history export for "
                               "older ones"));
        LoadKuCoinMovements(Load, C, Now);
    });
}
