#include "exchanges/PoloniexCurrentConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "net/CallCounter.h"
#include "net/HashPrimitives.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr int PoloniexPageSize = 1000;
// Poloniex asks for windows of at most 180 days.
constexpr std::int64_t WindowMs = 180 * DayMs;
// The trades API answers from its start on 1 August 2022.
constexpr std::int64_t FirstTradeMs = 1659312000000;

const TFillMembers PoloniexFill = {"id",    "createTime", "symbol",    u'_',         "side",
                                   "price", "quantity",   "feeAmount", "feeCurrency"};

// Every query parameter and the time stamp, sorted by name and URL-encoded, after the method and path.
QString PoloniexSignature(const QString& Path, const std::map<QString, QString>& Params,
                          const QString& Secret) {
    QStringList Parts;
    for (const auto& [Name, Value] : Params)
        Parts << Name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(Value));
    const QString ToSign = QStringLiteral("GET\n") + Path + u'\n' + Parts.join(u'&');
    return QString::fromLatin1(HMACSHA256Bytes(ToSign, Secret.toUtf8()).toBase64());
}

} // namespace

std::optional<TJson> PoloniexGet(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                                 std::map<QString, QString> Params) {
    // Ten private requests a second; one counter per process, as the limit is the key's.
    static TCallCounter Counter = TCallCounter::PerWindow(10, 1);
    Counter.Before(1, Load.CancelFlag().get());
    C.BaseURL = ServiceURLs().Exchanges[exPoloniex];
    C.Resource = Path.mid(1);
    C.Method = THttpMethod::Get;
    C.ClearParams();
    for (const auto& [Name, Value] : Params)
        C.AddParam(Name, Value);
    C.Sign = [&Load, Path, Params](TRESTConnection& R) mutable {
        const QString Timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        Params[QStringLiteral("signTimestamp")] = Timestamp;
        R.AddParam(QStringLiteral("key"), Load.Credentials.APIKey, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("signTimestamp"), Timestamp, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("signature"), PoloniexSignature(Path, Params, Load.Credentials.SecretKey),
                   TParamKind::HttpHeader);
    };
    const std::optional<TJson> Value = Load.Execute(C);
    if (!Value)
        return std::nullopt;
    if (C.StatusCode() >= 400) {
        Load.AddError(AnswerMessage(*Value));
        return std::nullopt;
    }
    return Value;
}

namespace {
// Asks for the fills of [Start, End] (Unix ms, both included); nothing when the load failed.
std::optional<TJson> GetFills(TLoadContext& Load, TRESTConnection& C, std::int64_t Start, std::int64_t End) {
    std::optional<TJson> Value = PoloniexGet(Load, C, QStringLiteral("/trades"),
                                             {{QStringLiteral("limit"), QString::number(PoloniexPageSize)},
                                              {QStringLiteral("startTime"), QString::number(Start)},
                                              {QStringLiteral("endTime"), QString::number(End)}});
    if (Value && !Value->is_array()) {
        Load.AddError(AnswerMessage(*Value));
        return std::nullopt;
    }
    return Value;
}
} // namespace

void LoadPoloniexFills(TExchangeUpdater& Updater) {
    const std::int64_t Since =
        LastTradeUnixSeconds(Updater.Ledger(), QStringLiteral("Poloniex"), true) * 1000;
    Updater.StartLoad(exPoloniex, [Since](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        const std::int64_t Now = QDateTime::currentMSecsSinceEpoch();
        // The documentation leaves open which fills a full page holds (the oldest or the newest of
        // the window) and in which order: a window whose page is full is split in two until every
        // part comes back short, so each fill is read whole and once, whatever the service chooses.
        std::vector<std::pair<std::int64_t, std::int64_t>> Windows;
        for (std::int64_t Start = std::max(Since, FirstTradeMs); Start <= Now; Start += WindowMs)
            Windows.emplace_back(Start, std::min(Start + WindowMs - 1, Now));
        std::reverse(Windows.begin(), Windows.end()); // oldest first off the back
        std::set<QString> Seen;
        while (!Windows.empty() && !Load.Cancelled()) {
            const auto [Start, End] = Windows.back();
            Windows.pop_back();
            const std::optional<TJson> Value = GetFills(Load, C, Start, End);
            if (!Value)
                return;
            const bool Full = static_cast<int>(Value->size()) >= PoloniexPageSize;
            if (Full && End > Start) {
                const std::int64_t Middle = Start + (End - Start) / 2;
                Windows.emplace_back(Middle + 1, End);
                Windows.emplace_back(Start, Middle);
                continue;
            }
            if (Full)
                Load.Log(QStringLiteral("Poloniex: more than %1 fills in the millisecond %2; those past the "
                                        "first page are not loaded")
                             .arg(PoloniexPageSize)
                             .arg(Start));
            for (const TJson& Item : *Value) {
                const TFill F = FillFromMembers(Item, PoloniexFill);
                if (Seen.insert(F.Id).second && !Load.AddTrade(FillEntry(Load.Name, F)))
                    return;
            }
        }
        if (!Load.Cancelled())
            Load.LoadKind([&] { LoadPoloniexMovements(Load, C, Now); });
    });
}
