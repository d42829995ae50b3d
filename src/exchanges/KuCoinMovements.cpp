// KuCoin's deposits and withdrawals, through /api/v1/deposits and /api/v1/withdrawals with the key of
// the fills.
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/KuCoinCurrentConnector.h"
#include "exchanges/MovementWindows.h"

#include <functional>

namespace {

// KuCoin opened in September 2017.
constexpr std::int64_t KuCoinOpenedMs = 1504224000000;
// The documentation does not say how long a window may be; seven days is what its other history
// endpoints allow, and any service takes a shorter one.
constexpr std::int64_t WindowMs = 7 * DayMs;
constexpr int PageSize = 100;

// Each window's items, page by page ("currentPage" from 1 up to "totalPage"), newest first as the
// service sends them. False when the load ended.
bool ForEachItem(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                 const std::vector<TTimeWindow>& Windows, const std::function<bool(const TJson&)>& Item) {
    for (const TTimeWindow& W : Windows)
        for (int Page = 1;; ++Page) {
            const std::optional<TJson> Data =
                KuCoinGet(Load, C, Path,
                          {{QStringLiteral("startAt"), QString::number(W.Start)},
                           {QStringLiteral("endAt"), QString::number(W.End)},
                           {QStringLiteral("currentPage"), QString::number(Page)},
                           {QStringLiteral("pageSize"), QString::number(PageSize)}});
            if (!Data)
                return false;
            const TJson& Items = Data->contains("items") ? (*Data)["items"] : TJson::array();
            for (const TJson& I : Items)
                if (!Item(I))
                    return false;
            if (Load.Cancelled())
                return false;
            const auto Pages = Data->find("totalPage");
            const int Total = Pages != Data->end() ? JsonText(*Pages).toInt() : 0;
            if (Items.empty() || Page >= Total)
                break;
        }
    return true;
}

std::int64_t CreatedAt(const TJson& Item) {
    return MemberText(Item, "createdAt").toLongLong();
}

// A deposit has no id of its own: its wallet transaction names it.
QString DepositId(const TJson& D) {
    const QString Tx = D.contains("walletTxId") ? MemberText(D, "walletTxId") : QString();
    return Tx.isEmpty() ? QStringLiteral("%1-%2").arg(MemberText(D, "currency")).arg(CreatedAt(D)) : Tx;
}

} // namespace

void LoadKuCoinMovements(TLoadContext& Load, TRESTConnection& C, std::int64_t Now) {
    // SUCCESS moved the coins; FAILURE never will; PROCESSING, WALLET_PROCESSING and REVIEW are on
    // their way. A deposit is what arrived, a withdrawal what was sent with its fee.
    for (const bool In : {true, false})
        Load.LoadKind([&] {
            const QString Kind = In ? QStringLiteral("deposits") : QStringLiteral("withdrawals");
            TSinceTracker Next(Now);
            const bool Complete = ForEachItem(
                Load, C, In ? QStringLiteral("/api/v1/deposits") : QStringLiteral("/api/v1/withdrawals"),
                MovementWindows(Load.SincePoint(Kind), KuCoinOpenedMs, Now, WindowMs), [&](const TJson& M) {
                    if (LeaveOutUnfinished(Load, Next, MemberText(M, "status"), CreatedAt(M),
                                           In ? QStringLiteral("deposit") : QStringLiteral("withdrawal")))
                        return true;
                    const TExtended Amount = MemberNumber(M, "amount"), Fee = MemberNumber(M, "fee");
                    return Load.AddTrade(MovementEntry(Load.Name, In ? DepositId(M) : MemberText(M, "id"),
                                                       CreatedAt(M), MemberText(M, "currency"),
                                                       In ? Amount - Fee : Amount, In, In ? 0 : Fee));
                });
            if (Complete)
                Load.MoveSincePoint(Kind, Next.Next());
        });
}

void AskKuCoinBalances(TLoadContext& Load) {
    TRESTConnection C(Load.CancelFlag());
    const std::optional<TJson> Accounts = KuCoinGet(Load, C, QStringLiteral("/api/v1/accounts"), {});
    if (!Accounts)
        return;
    if (!Accounts->is_array()) {
        Load.AddError(QStringLiteral("Unexpected answer: ") + AnswerMessage(*Accounts));
        return;
    }
    // main is the funding account, trade and trade_hf the trading ones; a balance is available and
    // held together. Margin accounts are left out, as their fills are.
    for (const TJson& A : *Accounts) {
        const QString Type = MemberText(A, "type");
        if (Type == QStringLiteral("main") || Type == QStringLiteral("trade") ||
            Type == QStringLiteral("trade_hf"))
            Load.AddBalance(MemberText(A, "currency"), MemberNumber(A, "balance"));
    }
    // Earn's holdings (savings, staking, promotions), page by page.
    for (int Page = 1;; ++Page) {
        const std::optional<TJson> Data =
            KuCoinGet(Load, C, QStringLiteral("/api/v1/earn/hold-assets"),
                      {{QStringLiteral("currentPage"), QString::number(Page)},
                       {QStringLiteral("pageSize"), QString::number(PageSize)}});
        if (!Data)
            return;
        const TJson& Items = Data->contains("items") ? (*Data)["items"] : TJson::array();
        for (const TJson& I : Items)
            Load.AddBalance(MemberText(I, "currency"), MemberNumber(I, "holdAmount"));
        const auto Pages = Data->find("totalPage");
        if (Items.empty() || Page >= (Pages != Data->end() ? JsonText(*Pages).toInt() : 0) ||
            Load.Cancelled())
            return;
    }
}
