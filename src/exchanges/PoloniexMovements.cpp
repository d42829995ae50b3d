// Poloniex's deposits and withdrawals, through the wallets' activity records.
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "exchanges/PoloniexCurrentConnector.h"

namespace {

// Poloniex opened in January 2014.
constexpr std::int64_t PoloniexOpenedMs = 1388534400000;
// The documentation asks for a window without naming its longest: a month, which any service takes.
constexpr std::int64_t WindowMs = 30 * DayMs;

std::int64_t SecondsMs(const TJson& Item) {
    return MemberText(Item, "timestamp").toLongLong() * 1000;
}

} // namespace

void LoadPoloniexMovements(TLoadContext& Load, TRESTConnection& C, std::int64_t Now) {
    // Deposits and withdrawals come in one answer: one since point for both.
    const QString Kind = QStringLiteral("wallet activity");
    TSinceTracker Next(Now);
    for (const TTimeWindow& W : MovementWindows(Load.SincePoint(Kind), PoloniexOpenedMs, Now, WindowMs)) {
        // The service counts in seconds: the window's seconds, both ends included.
        const std::optional<TJson> Value =
            PoloniexGet(Load, C, QStringLiteral("/wallets/activity"),
                        {{QStringLiteral("start"), QString::number(W.Start / 1000)},
                         {QStringLiteral("end"), QString::number(W.End / 1000)}});
        if (!Value)
            return;
        if (!Value->is_object()) {
            Load.ReportJsonError(*Value);
            return;
        }
        if (const auto D = Value->find("deposits"); D != Value->end() && D->is_array())
            for (const TJson& Item : *D) {
                const std::int64_t Ms = SecondsMs(Item);
                if (LeaveOutUnfinished(Load, Next, MemberText(Item, "status"), Ms, QStringLiteral("deposit")))
                    continue;
                if (!Load.AddTrade(MovementEntry(Load.Name, MemberText(Item, "depositNumber"), Ms,
                                                 MemberText(Item, "currency"), MemberNumber(Item, "amount"),
                                                 true)))
                    return;
            }
        if (const auto Wd = Value->find("withdrawals"); Wd != Value->end() && Wd->is_array())
            for (const TJson& Item : *Wd) {
                const std::int64_t Ms = SecondsMs(Item);
                if (LeaveOutUnfinished(Load, Next, MemberText(Item, "status"), Ms,
                                       QStringLiteral("withdrawal")))
                    continue;
                if (!Load.AddTrade(MovementEntry(Load.Name, MemberText(Item, "withdrawalRequestsId"), Ms,
                                                 MemberText(Item, "currency"), MemberNumber(Item, "amount"),
                                                 false, MemberNumber(Item, "fee"))))
                    return;
            }
        if (Load.Cancelled())
            return;
    }
    Load.MoveSincePoint(Kind, Next.Next());
}

void AskPoloniexBalances(TLoadContext& Load) {
    TRESTConnection C(Load.CancelFlag());
    // The spot account is the only kind the service has: what is available and what orders hold.
    const std::optional<TJson> Value = PoloniexGet(Load, C, QStringLiteral("/accounts/balances"),
                                                   {{QStringLiteral("accountType"), QStringLiteral("SPOT")}});
    if (!Value)
        return;
    if (!Value->is_array()) {
        Load.ReportJsonError(*Value);
        return;
    }
    for (const TJson& Account : *Value)
        for (const TJson& B : Member(Account, "balances"))
            Load.AddBalance(MemberText(B, "currency"),
                            MemberNumber(B, "available") + MemberNumber(B, "hold"));
}
