// Binance's deposits, withdrawals, Simple Earn rewards, Convert trades and small balances swept into
// BNB, through the wallet, earn and convert endpoints of the same key.
#include "exchanges/BinanceConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "net/CallCounter.h"
#include "util/ExchangeFormats.h"

#include <algorithm>
#include <functional>

namespace {

// Binance opened in July 2017: nothing of an account is older.
constexpr std::int64_t BinanceOpenedMs = 1498867200000;
// Deposits and withdrawals: less than 90 days a request; earn rewards: not longer than 3 months.
constexpr std::int64_t WindowMs = 89 * DayMs;

// The documented limits of these endpoints: 12 000 of IP weight a minute, 180 000 of UID weight a
// minute (Convert), and the withdrawal history's 10 requests a second. One of each per process.
TCallCounter& IpWeight() {
    static TCallCounter Counter = TCallCounter::PerWindow(12000, 60);
    return Counter;
}
TCallCounter& UidWeight() {
    static TCallCounter Counter = TCallCounter::PerWindow(180000, 60);
    return Counter;
}
TCallCounter& WithdrawalRequests() {
    static TCallCounter Counter = TCallCounter::PerWindow(10, 1);
    return Counter;
}

// Waits as the endpoint's limit asks: deposits and dust 1, earn rewards 150 of IP weight, Convert 3000
// of UID weight, the withdrawal history one of its 10 a second.
void Pace(TLoadContext& Load, const QString& Resource) {
    const std::atomic<bool>* Cancel = Load.CancelFlag().get();
    if (Resource.contains(QStringLiteral("withdraw/history")))
        WithdrawalRequests().Before(1, Cancel);
    else if (Resource.contains(QStringLiteral("convert/")))
        UidWeight().Before(3000, Cancel);
    else
        IpWeight().Before(Resource.contains(QStringLiteral("simple-earn")) ? 150 : 1, Cancel);
}

} // namespace

std::optional<TJson> GetBinanceSigned(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock,
                                      const QString& Resource,
                                      const std::vector<std::pair<QString, QString>>& Extra,
                                      const TTimeWindow& Window, THttpMethod Method) {
    Pace(Load, Resource);
    PrepareBinanceRequest(C, Resource, Load.Credentials);
    C.Method = Method;
    C.Sign = [&](TRESTConnection& R) {
        QString Query;
        for (const auto& [Name, Value] : Extra)
            AddQueryParam(R, Name, Query, Value);
        if (Window.End > 0) {
            AddQueryParam(R, QStringLiteral("startTime"), Query, QString::number(Window.Start));
            AddQueryParam(R, QStringLiteral("endTime"), Query, QString::number(Window.End));
        }
        AddQueryParam(R, QStringLiteral("timestamp"), Query, Clock.Now());
        SignBinanceQuery(R, Query, Load.Credentials);
    };
    return Load.Execute(C);
}

namespace {

// Each window's pages of a list answered as an array, by offset and limit: Item gets each element and
// the tracker. False when the load ended.
bool ForEachOffsetPage(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock,
                       const QString& Resource, const std::vector<TTimeWindow>& Windows,
                       const std::function<bool(const TJson&)>& Item) {
    for (const TTimeWindow& W : Windows)
        for (int Offset = 0;; Offset += BinancePageLimit) {
            const std::optional<TJson> Value =
                GetBinanceSigned(Load, C, Clock, Resource,
                                 {{QStringLiteral("offset"), QString::number(Offset)},
                                  {QStringLiteral("limit"), QString::number(BinancePageLimit)}},
                                 W);
            if (!Value)
                return false;
            if (!Value->is_array()) {
                Load.ReportJsonError(*Value);
                return false;
            }
            for (const TJson& Row : *Value)
                if (!Item(Row))
                    return false;
            if (Load.Cancelled())
                return false;
            if (static_cast<int>(Value->size()) < BinancePageLimit)
                break;
        }
    return true;
}

} // namespace

bool ForEachBinanceRowsPage(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock,
                            const QString& Resource, const std::vector<std::pair<QString, QString>>& Extra,
                            const std::vector<TTimeWindow>& Windows,
                            const std::function<bool(const TJson&)>& Item) {
    constexpr int Size = 100;
    for (const TTimeWindow& W : Windows)
        for (int Current = 1, Read = 0;; ++Current) {
            auto Params = Extra;
            Params.emplace_back(QStringLiteral("current"), QString::number(Current));
            Params.emplace_back(QStringLiteral("size"), QString::number(Size));
            const std::optional<TJson> Value = GetBinanceSigned(Load, C, Clock, Resource, Params, W);
            if (!Value)
                return false;
            const auto Rows = Value->is_object() ? Value->find("rows") : Value->end();
            if (Rows == Value->end() || !Rows->is_array()) {
                // An empty window may come without its rows.
                if (Value->is_object() && Value->contains("total") && !Value->contains("code"))
                    break;
                Load.ReportJsonError(*Value);
                return false;
            }
            for (const TJson& Row : *Rows)
                if (!Item(Row))
                    return false;
            Read += static_cast<int>(Rows->size());
            const auto Total = Value->find("total");
            const qint64 All = Total != Value->end() ? JsonText(*Total).toLongLong() : 0;
            if (Load.Cancelled())
                return false;
            if (Rows->size() < Size || Read >= All)
                break;
        }
    return true;
}

namespace {

std::int64_t MemberMs(const TJson& Row, const char* Name) {
    return MemberText(Row, Name).toLongLong();
}

// "2019-10-12 11:12:02", UTC.
std::int64_t UtcTextMs(const QString& Text) {
    return DateTimeToUnixSeconds(ISOToDateTime(Text)) * 1000;
}

void LoadDeposits(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock, std::int64_t Now) {
    const QString Kind = QStringLiteral("deposits");
    TSinceTracker Next(Now);
    const bool Complete = ForEachOffsetPage(
        Load, C, Clock, QStringLiteral("sapi/v1/capital/deposit/hisrec"),
        MovementWindows(Load.SincePoint(Kind), BinanceOpenedMs, Now, WindowMs), [&](const TJson& D) {
            const std::int64_t Ms = MemberMs(D, "insertTime");
            // 1 success and 6 credited (not yet withdrawable) are in the account; 0 pending, 7 wrong
            // deposit and 8 waiting for the user's confirmation may still arrive; 2 rejected will not.
            switch (MemberText(D, "status").toInt()) {
            case 1:
            case 6:
                return Load.AddTrade(MovementEntry(QStringLiteral("Binance"), MemberText(D, "id"), Ms,
                                                   MemberText(D, "coin"), MemberNumber(D, "amount"), true));
            case 2:
                Load.LeaveOut(QStringLiteral("rejected deposit"));
                return true;
            default:
                Next.Pending(Ms);
                Load.LeaveOut(QStringLiteral("pending deposit"));
                return true;
            }
        });
    if (Complete)
        Load.MoveSincePoint(Kind, Next.Next());
}

void LoadWithdrawals(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock, std::int64_t Now) {
    const QString Kind = QStringLiteral("withdrawals");
    TSinceTracker Next(Now);
    const bool Complete = ForEachOffsetPage(
        Load, C, Clock, QStringLiteral("sapi/v1/capital/withdraw/history"),
        MovementWindows(Load.SincePoint(Kind), BinanceOpenedMs, Now, WindowMs), [&](const TJson& W) {
            const std::int64_t Ms = UtcTextMs(MemberText(W, "applyTime"));
            // 6 completed; 1 cancelled, 3 rejected and 5 failed never leave; 0 e-mail sent, 2 awaiting
            // approval and 4 processing are on their way.
            switch (MemberText(W, "status").toInt()) {
            case 6:
                return Load.AddTrade(MovementEntry(QStringLiteral("Binance"), MemberText(W, "id"), Ms,
                                                   MemberText(W, "coin"), MemberNumber(W, "amount"), false,
                                                   MemberNumber(W, "transactionFee")));
            case 1:
                Load.LeaveOut(QStringLiteral("cancelled withdrawal"));
                return true;
            case 3:
                Load.LeaveOut(QStringLiteral("rejected withdrawal"));
                return true;
            case 5:
                Load.LeaveOut(QStringLiteral("failed withdrawal"));
                return true;
            default:
                Next.Pending(Ms);
                Load.LeaveOut(QStringLiteral("pending withdrawal"));
                return true;
            }
        });
    if (Complete)
        Load.MoveSincePoint(Kind, Next.Next());
}

// Simple Earn pays flexible products interest (three kinds of it, each asked for on its own) and
// locked products staking rewards. A reward has no id of its own: it is named by what it is.
void LoadRewards(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock, std::int64_t Now) {
    const QString Kind = QStringLiteral("earn rewards");
    const std::vector<TTimeWindow> Windows =
        MovementWindows(Load.SincePoint(Kind), BinanceOpenedMs, Now, WindowMs);
    for (const char* Type : {"BONUS", "REALTIME", "REWARDS"}) {
        const bool Complete = ForEachBinanceRowsPage(
            Load, C, Clock, QStringLiteral("sapi/v1/simple-earn/flexible/history/rewardsRecord"),
            {{QStringLiteral("type"), QString::fromLatin1(Type)}}, Windows, [&](const TJson& R) {
                const std::int64_t Ms = MemberMs(R, "time");
                const QString Id =
                    QStringLiteral("earn-%1-%2-%3-%4")
                        .arg(MemberText(R, "type"), MemberText(R, "projectId"), MemberText(R, "asset"))
                        .arg(Ms);
                auto E = MovementEntry(QStringLiteral("Binance"), Id, Ms, MemberText(R, "asset"),
                                       MemberNumber(R, "rewards"), true);
                E->Comment = QStringLiteral("Simple Earn interest");
                return Load.AddTrade(std::move(E), TIncomeKind::Interest);
            });
        if (!Complete)
            return;
    }
    const bool Complete = ForEachBinanceRowsPage(
        Load, C, Clock, QStringLiteral("sapi/v1/simple-earn/locked/history/rewardsRecord"), {}, Windows,
        [&](const TJson& R) {
            const std::int64_t Ms = MemberMs(R, "time");
            const QString Id =
                QStringLiteral("locked-%1-%2-%3-%4")
                    .arg(MemberText(R, "positionId"), MemberText(R, "type"), MemberText(R, "asset"))
                    .arg(Ms);
            auto E = MovementEntry(QStringLiteral("Binance"), Id, Ms, MemberText(R, "asset"),
                                   MemberNumber(R, "amount"), true);
            E->Comment = QStringLiteral("Simple Earn staking reward");
            return Load.AddTrade(std::move(E), TIncomeKind::Staking);
        });
    if (Complete)
        Load.MoveSincePoint(Kind, Now);
}

// Convert's trades: in windows of at most 30 days; a window with more than a page ("moreData") is
// split in two until each part fits, whatever order the service lists them in.
void LoadConversions(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock, std::int64_t Now) {
    const QString Kind = QStringLiteral("conversions");
    TSinceTracker Next(Now);
    std::vector<TTimeWindow> Windows =
        MovementWindows(Load.SincePoint(Kind), BinanceOpenedMs, Now, 29 * DayMs);
    std::reverse(Windows.begin(), Windows.end()); // oldest off the back
    while (!Windows.empty()) {
        const TTimeWindow W = Windows.back();
        Windows.pop_back();
        const std::optional<TJson> Value =
            GetBinanceSigned(Load, C, Clock, QStringLiteral("sapi/v1/convert/tradeFlow"),
                             {{QStringLiteral("limit"), QString::number(BinancePageLimit)}}, W);
        if (!Value)
            return;
        const auto List = Value->is_object() ? Value->find("list") : Value->end();
        if (List == Value->end() || !List->is_array()) {
            Load.ReportJsonError(*Value);
            return;
        }
        const auto More = Value->find("moreData");
        if (More != Value->end() && More->is_boolean() && More->get<bool>() && W.End > W.Start) {
            const std::int64_t Middle = W.Start + (W.End - W.Start) / 2;
            Windows.push_back({Middle + 1, W.End});
            Windows.push_back({W.Start, Middle});
            continue;
        }
        for (const TJson& T : *List) {
            const std::int64_t Ms = MemberMs(T, "createTime");
            const QString Status = MemberText(T, "orderStatus").toUpper();
            if (Status == QStringLiteral("FAIL")) {
                Load.LeaveOut(QStringLiteral("failed conversion"));
                continue;
            }
            if (Status != QStringLiteral("SUCCESS")) {
                Next.Pending(Ms);
                Load.LeaveOut(QStringLiteral("pending conversion"));
                continue;
            }
            if (!Load.AddTrade(ConversionEntry(QStringLiteral("Binance"), MemberText(T, "orderId"), Ms,
                                               MemberText(T, "toAsset"), MemberNumber(T, "toAmount"),
                                               MemberText(T, "fromAsset"), MemberNumber(T, "fromAmount"))))
                return;
        }
        if (Load.Cancelled())
            return;
    }
    Load.MoveSincePoint(Kind, Next.Next());
}

// Small balances converted to BNB: each coin given, the BNB it brought and the service charge taken
// from it. The BNB credited is transferedAmount; the charge is kept as the trade's fee on top of it.
void LoadDust(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock, std::int64_t Now) {
    const QString Kind = QStringLiteral("dust");
    for (const TTimeWindow& W : MovementWindows(Load.SincePoint(Kind), BinanceOpenedMs, Now, WindowMs)) {
        const std::optional<TJson> Value =
            GetBinanceSigned(Load, C, Clock, QStringLiteral("sapi/v1/asset/dribblet"), {}, W);
        if (!Value)
            return;
        if (!Value->is_object()) {
            Load.ReportJsonError(*Value);
            return;
        }
        const auto Dribblets = Value->find("userAssetDribblets");
        if (Dribblets == Value->end() || !Dribblets->is_array())
            continue; // a window without conversions may come without the list
        for (const TJson& D : *Dribblets) {
            const auto Details = D.find("userAssetDribbletDetails");
            if (Details == D.end() || !Details->is_array())
                continue;
            for (const TJson& I : *Details) {
                const TExtended Bnb = MemberNumber(I, "transferedAmount");
                const TExtended Charge = MemberNumber(I, "serviceChargeAmount");
                auto E = ConversionEntry(
                    QStringLiteral("Binance"), MemberText(I, "transId") + u'-' + MemberText(I, "fromAsset"),
                    MemberMs(I, "operateTime"), QStringLiteral("BNB"), Bnb + Charge,
                    MemberText(I, "fromAsset"), MemberNumber(I, "amount"), QStringLiteral("BNB"), Charge);
                E->Comment = QStringLiteral("small balance converted to BNB");
                if (!Load.AddTrade(std::move(E)))
                    return;
            }
        }
        if (Load.Cancelled())
            return;
    }
    Load.MoveSincePoint(Kind, Now);
}

} // namespace

void LoadBinanceMovements(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock) {
    const std::int64_t Now = Clock.NowMs();
    for (void (*Kind)(TLoadContext&, TRESTConnection&, const TBinanceClock&, std::int64_t) :
         {LoadDeposits, LoadWithdrawals, LoadRewards, LoadConversions, LoadDust})
        Load.LoadKind([&] { Kind(Load, C, Clock, Now); });
}
