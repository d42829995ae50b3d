#include "core/LedgerQueries.h"
#include "exchanges/CurrentConnectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/HashPrimitives.h"
#include "exchanges/JsonFields.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <map>

namespace {

constexpr int PoloniexPageSize = 1000;
constexpr std::int64_t DayMs = 86400000;
// Poloniex asks for windows of at most 180 days.
constexpr std::int64_t WindowMs = 180 * DayMs;
// The trades API answers from its start on 1 August 2022.
constexpr std::int64_t FirstTradeMs = 1659312000000;

const TFillMembers PoloniexFill = {"id",    "createTime", "symbol",    u'_',         "side",
                                   "price", "quantity",   "feeAmount", "feeCurrency"};

// Every query parameter and the time stamp, sorted by name and URL-encoded, after the method and path.
QString PoloniexSignature(const std::map<QString, QString>& Params, const QString& Secret) {
    QStringList Parts;
    for (const auto& [Name, Value] : Params)
        Parts << Name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(Value));
    const QString ToSign = QStringLiteral("GET\n/trades\n") + Parts.join(u'&');
    return QString::fromLatin1(HMACSHA256Bytes(ToSign, Secret.toUtf8()).toBase64());
}

} // namespace

void LoadPoloniexFills(TExchangeUpdater& Updater) {
    const std::int64_t Since =
        LastTradeUnixSeconds(Updater.Ledger(), QStringLiteral("Poloniex"), true) * 1000;
    Updater.StartLoad(exPoloniex, [Since](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        const std::int64_t Now = QDateTime::currentMSecsSinceEpoch();
        for (std::int64_t Start = std::max(Since, FirstTradeMs); Start <= Now && !Load.Cancelled();
             Start += WindowMs) {
            const std::int64_t End = std::min(Start + WindowMs - 1, Now);
            QString From;
            while (!Load.Cancelled()) {
                std::map<QString, QString> Params = {
                    {QStringLiteral("limit"), QString::number(PoloniexPageSize)},
                    {QStringLiteral("startTime"), QString::number(Start)},
                    {QStringLiteral("endTime"), QString::number(End)}};
                if (!From.isEmpty()) {
                    Params[QStringLiteral("from")] = From;
                    Params[QStringLiteral("direction")] = QStringLiteral("NEXT");
                }
                C.BaseURL = ServiceURLs().Exchanges[exPoloniex];
                C.Resource = QStringLiteral("trades");
                C.Method = THttpMethod::Get;
                C.ClearParams();
                for (const auto& [Name, Value] : Params)
                    C.AddParam(Name, Value);
                C.Sign = [&Load, Params](TRESTConnection& R) mutable {
                    const QString Timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
                    Params[QStringLiteral("signTimestamp")] = Timestamp;
                    R.AddParam(QStringLiteral("key"), Load.Credentials.APIKey, TParamKind::HttpHeader);
                    R.AddParam(QStringLiteral("signTimestamp"), Timestamp, TParamKind::HttpHeader);
                    R.AddParam(QStringLiteral("signature"),
                               PoloniexSignature(Params, Load.Credentials.SecretKey), TParamKind::HttpHeader);
                };
                const std::optional<TJson> Value = Load.Execute(C);
                if (!Value)
                    return;
                if (C.StatusCode() >= 400 || !Value->is_array()) {
                    Load.AddError(AnswerMessage(*Value));
                    return;
                }
                // The next page starts after the newest trade of this one.
                std::int64_t Newest = -1;
                for (const TJson& Item : *Value) {
                    if (!Load.AddTrade(FillEntry(Load.Name, FillFromMembers(Item, PoloniexFill))))
                        return;
                    const QString Page =
                        Item.contains("pageId") ? MemberText(Item, "pageId") : MemberText(Item, "id");
                    Newest = std::max<std::int64_t>(Newest, Page.toLongLong());
                }
                if (static_cast<int>(Value->size()) < PoloniexPageSize || Newest < 0 ||
                    QString::number(Newest) == From)
                    break;
                From = QString::number(Newest);
            }
        }
    });
}
