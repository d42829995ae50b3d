#include "exchanges/GdaxConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"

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

std::optional<TJson> GetGdaxFills(TLoadContext& Load, TRESTConnection& C, QString& Cursor) {
    const QString Ts = GdaxServerTime(C);
    PrepareGdaxRequest(C, Ts, Load.Credentials);
    C.Method = THttpMethod::Get;
    QString Prehash = Ts + QStringLiteral("GET/fills");
    if (!Cursor.isEmpty()) {
        C.AddParam(QStringLiteral("after"), Cursor);
        Prehash += QStringLiteral("?after=") + Cursor;
    }
    SignGdaxRequest(C, Prehash, Load.Credentials);
    std::optional<TJson> Answer = Load.Execute(C);
    Cursor = C.ResponseHeader(QStringLiteral("CB-AFTER"));
    Load.Log(QStringLiteral("GDAX: ") + C.Content());
    return Answer;
}

} // namespace

void LoadGdaxTrades(TExchangeUpdater& Updater) {
    const QString LastId = LastTradeOrderId(Updater.Ledger(), QStringLiteral("GDAX"), QString());
    Updater.StartLoad(exGDAX, [LastId](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        QString Cursor;
        for (;;) {
            const std::optional<TJson> Value = GetGdaxFills(Load, C, Cursor);
            if (!Value)
                return;
            if (!Value->is_array()) {
                Load.ReportJsonError(*Value);
                return;
            }
            int Added = 0;
            for (const TJson& Fill : *Value) {
                const QString Id = MemberText(Fill, "trade_id");
                if (Id == LastId)
                    return;
                auto T = std::make_unique<TTradeData>();
                T->Init();
                T->Exchange = QStringLiteral("GDAX");
                T->OrderId = Id;
                const QString Product = MemberText(Fill, "product_id");
                const qsizetype Dash = Product.indexOf(u'-');
                T->SymbolLeft = Dash >= 0 ? Product.left(Dash) : Product;
                T->SymbolRight = Dash >= 0 ? Product.mid(Dash + 1) : QString();
                T->CommissionSymbol = T->SymbolRight;
                T->IsBuyer =
                    MemberText(Fill, "side").compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0;
                T->Date = UTCToLocal(ISOToDateTime(MemberText(Fill, "created_at")));
                T->Timestamp = DateTimeToUnixSeconds(T->Date) * 1000;
                T->Qty = MemberNumber(Fill, "size");
                T->Price = MemberNumber(Fill, "price");
                T->CommissionQty = MemberNumber(Fill, "fee");
                if (!Load.AddTrade(std::move(T)))
                    return;
                ++Added;
            }
            if (Added == 0 || Cursor.isEmpty() || Load.Cancelled())
                return;
        }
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
    const QString Ts = GdaxServerTime(C);
    PrepareGdaxRequest(C, Ts, Load.Credentials);
    C.Resource = QStringLiteral("accounts");
    C.Method = THttpMethod::Get;
    SignGdaxRequest(C, Ts + QStringLiteral("GET/accounts"), Load.Credentials);
    const std::optional<TJson> Value = Load.Execute(C);
    if (!Value)
        return;
    if (C.StatusCode() >= 400 || !Value->is_array()) {
        Load.ReportJsonError(*Value);
        return;
    }
    // The key's profile has one account per currency; its balance is what is available and on hold.
    for (const TJson& A : *Value)
        Load.AddBalance(MemberText(A, "currency").toUpper(), MemberNumber(A, "balance"));
}
