#include "exchanges/GdaxConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "net/HashPrimitives.h"

#include <QDateTime>
#include <cmath>
#include <stdexcept>

namespace {

// The exchange's clock in seconds: requests are signed with its time, not ours.
QString GdaxServerTime(TRESTConnection& C) {
    C.BaseURL = ServiceURLs().Exchanges[exGDAX];
    C.Resource = QStringLiteral("time");
    C.Method = THttpMethod::Get;
    C.ClearParams();
    const std::optional<TJson> Time = C.Execute();
    if (!Time)
        throw std::runtime_error(C.AnswerSummary().toStdString());
    if (!Time->is_object() || !Time->contains("epoch"))
        throw std::runtime_error("No server time in the answer");
    return QString::number(std::llround(static_cast<double>(MemberNumber(*Time, "epoch"))));
}

// A signed GET of Resource with Params (in that order) whose answer is a list: the list, or nothing
// after a recorded error.
std::optional<TJson> GetGdaxList(TLoadContext& Load, TRESTConnection& C, const QString& Resource,
                                 const std::vector<std::pair<QString, QString>>& Params) {
    const QString Ts = GdaxServerTime(C);
    PrepareGdaxRequest(C, Ts, Load.Credentials);
    C.Resource = Resource;
    C.Method = THttpMethod::Get;
    QString Query;
    for (const auto& [Name, Value] : Params) {
        C.AddParam(Name, Value);
        Query += (Query.isEmpty() ? QStringLiteral("?") : QStringLiteral("&")) + Name + u'=' + Value;
    }
    SignGdaxRequest(C, Ts + QStringLiteral("GET/") + Resource + Query, Load.Credentials);
    std::optional<TJson> Value = Load.Execute(C);
    Load.Log(QStringLiteral("GDAX: ") + C.Content());
    if (!Value)
        return std::nullopt;
    if (C.StatusCode() >= 400 || !Value->is_array()) {
        Load.ReportJsonError(*Value);
        return std::nullopt;
    }
    return Value;
}

} // namespace

namespace {

// The fills newest first, page by page, until the newest fill the ledger holds; false when the load
// ended on an error or a cancel.
bool LoadGdaxFills(TLoadContext& Load, TRESTConnection& C, const QString& LastId) {
    QString Cursor;
    for (;;) {
        std::vector<std::pair<QString, QString>> Params;
        if (!Cursor.isEmpty())
            Params.emplace_back(QStringLiteral("after"), Cursor);
        const std::optional<TJson> Value = GetGdaxList(Load, C, QStringLiteral("fills"), Params);
        if (!Value)
            return false;
        Cursor = C.ResponseHeader(QStringLiteral("CB-AFTER"));
        int Added = 0;
        for (const TJson& Fill : *Value) {
            const QString Id = MemberText(Fill, "trade_id");
            if (Id == LastId)
                return true;
            auto T = std::make_unique<TTradeData>();
            T->Init();
            T->Exchange = QStringLiteral("GDAX");
            T->OrderId = Id;
            const QString Product = MemberText(Fill, "product_id");
            const qsizetype Dash = Product.indexOf(u'-');
            T->SymbolLeft = Dash >= 0 ? Product.left(Dash) : Product;
            T->SymbolRight = Dash >= 0 ? Product.mid(Dash + 1) : QString();
            T->CommissionSymbol = T->SymbolRight;
            T->IsBuyer = MemberText(Fill, "side").compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0;
            T->Date = UTCToLocal(ISOToDateTime(MemberText(Fill, "created_at")));
            T->Timestamp = DateTimeToUnixSeconds(T->Date) * 1000;
            T->Qty = MemberNumber(Fill, "size");
            T->Price = MemberNumber(Fill, "price");
            T->CommissionQty = MemberNumber(Fill, "fee");
            if (!Load.AddTrade(std::move(T)))
                return false;
            ++Added;
        }
        if (Added == 0 || Cursor.isEmpty() || Load.Cancelled())
            return !Load.Cancelled();
    }
}

std::int64_t IsoMs(const TJson& Item, const char* Member) {
    const auto It = Item.find(Member);
    if (It == Item.end() || !It->is_string())
        return 0;
    return QDateTime::fromString(QString::fromStdString(It->get<std::string>()), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

// The profile's deposits and withdrawals (GET /transfers), newest first, 100 a page by the CB-AFTER
// cursor, back to the since point. A transfer is done once completed, cancelled once cancelled, else
// on its way; transfers between the user's profiles change this profile's holdings as any other does.
void LoadGdaxTransfers(TLoadContext& Load, TRESTConnection& C) {
    const QString Kind = QStringLiteral("transfers");
    const std::int64_t Since = Load.SincePoint(Kind);
    QString Cursor;
    TSinceTracker Next(GdaxServerTime(C).toLongLong() * 1000);
    for (;;) {
        std::vector<std::pair<QString, QString>> Params{{QStringLiteral("limit"), QStringLiteral("100")}};
        if (!Cursor.isEmpty())
            Params.emplace_back(QStringLiteral("after"), Cursor);
        const std::optional<TJson> Value = GetGdaxList(Load, C, QStringLiteral("transfers"), Params);
        if (!Value)
            return;
        Cursor = C.ResponseHeader(QStringLiteral("CB-AFTER"));
        bool Older = false;
        for (const TJson& T : *Value) {
            const std::int64_t Created = IsoMs(T, "created_at");
            if (Created < Since) {
                Older = true;
                continue;
            }
            const QString Type = MemberText(T, "type");
            const bool In = Type.endsWith(QStringLiteral("deposit"));
            const QString What = In ? QStringLiteral("deposit") : QStringLiteral("withdrawal");
            const std::int64_t Completed = IsoMs(T, "completed_at");
            const QString Status = Completed > 0                 ? QStringLiteral("completed")
                                   : IsoMs(T, "canceled_at") > 0 ? QStringLiteral("canceled")
                                                                 : QStringLiteral("pending");
            if (LeaveOutUnfinished(Load, Next, Status, Created, What))
                continue;
            // A deposit counts once credited; a withdrawal leaves when it is asked for. The documentation
            // names no fee of a transfer: one is taken where its details carry it.
            const std::int64_t At = In ? Completed : Created;
            const auto Details = T.find("details");
            const TExtended Fee =
                !In && Details != T.end() && Details->is_object() && Details->contains("fee")
                    ? MemberNumber(*Details, "fee")
                    : 0;
            if (!Load.AddTrade(MovementEntry(Load.Name, MemberText(T, "id"), At,
                                             MemberText(T, "currency").toUpper(), MemberNumber(T, "amount"),
                                             In, Fee)))
                return;
        }
        if (Older || Value->empty() || Cursor.isEmpty() || Load.Cancelled())
            break;
    }
    if (!Load.Failed() && !Load.Cancelled())
        Load.MoveSincePoint(Kind, Next.Next());
}

} // namespace

void LoadGdaxTrades(TExchangeUpdater& Updater) {
    const QString LastId = LastTradeOrderId(Updater.Ledger(), QStringLiteral("GDAX"), QString());
    Updater.StartLoad(exGDAX, [LastId](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        if (LoadGdaxFills(Load, C, LastId))
            Load.LoadKind([&] { LoadGdaxTransfers(Load, C); });
    });
}

void PrepareGdaxRequest(TRESTConnection& C, const QString& Timestamp, const TExchangeCredentials& Gdax) {
    C.ContentType = QStringLiteral("application/json");
    C.UserAgent = QStringLiteral("gdax-node-client");
    C.Accept = QStringLiteral("application/json");
    C.BaseURL = ServiceURLs().Exchanges[exGDAX];
    C.Resource = QStringLiteral("fills");
    C.ClearAndAddParam(QStringLiteral("CB-ACCESS-KEY"), Gdax.APIKey, TParamKind::HttpHeader);
    C.AddParam(QStringLiteral("CB-ACCESS-PASSPHRASE"), Gdax.ExtraField1, TParamKind::HttpHeader);
    C.AddParam(QStringLiteral("CB-ACCESS-TIMESTAMP"), Timestamp, TParamKind::HttpHeader);
}

void SignGdaxRequest(TRESTConnection& C, const QString& Message, const TExchangeCredentials& Gdax) {
    const QByteArray Key = QByteArray::fromBase64(Gdax.SecretKey.toUtf8());
    const QByteArray Signature = HMACSHA256Bytes(Message, Key).toBase64();
    C.AddParam(QStringLiteral("CB-ACCESS-SIGN"), QString::fromLatin1(Signature), TParamKind::HttpHeader);
}

void AskGdaxBalances(TLoadContext& Load) {
    TRESTConnection C(Load.CancelFlag());
    const std::optional<TJson> Value = GetGdaxList(Load, C, QStringLiteral("accounts"), {});
    if (!Value)
        return;
    // The key's profile has one account per currency; its balance is what is available and on hold.
    for (const TJson& A : *Value)
        Load.AddBalance(MemberText(A, "currency").toUpper(), MemberNumber(A, "balance"));
}
