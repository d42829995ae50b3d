// Bitfinex's deposits and withdrawals (movements) and its staking and lending payments (ledger
// entries of those categories).
#include "exchanges/BitfinexCurrentConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "util/ExchangeCodes.h"
#include "util/TextParsing.h"

#include <cmath>
#include <functional>
#include <set>

namespace {

constexpr int PageSize = 2500;

// Every row of Path from Start (Unix ms, 0: as far back as the service keeps) to now, page by page.
// The documentation says the newest come first; should a full page come oldest first, the next one
// starts after it instead. Row gets each row once; Time tells a row's moment. False when the load
// ended.
bool ForEachRow(TLoadContext& Load, TRESTConnection& C, const QString& Path, TJson Extra, std::int64_t Start,
                const std::function<std::int64_t(const TJson&)>& Time,
                const std::function<bool(const TJson&)>& Row, std::int64_t& Newest) {
    std::set<QString> Seen;
    std::int64_t End = 0; // 0: up to now
    for (;;) {
        TJson Body = Extra;
        if (Start > 0)
            Body["start"] = Start;
        if (End > 0)
            Body["end"] = End;
        Body["limit"] = PageSize;
        const std::optional<TJson> Value = BitfinexPost(Load, C, Path, Body);
        if (!Value)
            return false;
        std::int64_t First = 0, Last = 0, Oldest = 0;
        int New = 0;
        for (const TJson& R : *Value) {
            if (!R.is_array() || R.empty()) {
                Load.ReportJsonError(*Value);
                return false;
            }
            const std::int64_t Ms = Time(R);
            First = First == 0 ? Ms : First;
            Last = Ms;
            Oldest = Oldest == 0 ? Ms : std::min(Oldest, Ms);
            Newest = std::max(Newest, Ms);
            if (!Seen.insert(JsonText(R[0])).second)
                continue;
            ++New;
            if (!Row(R))
                return false;
        }
        if (Load.Cancelled())
            return false;
        if (static_cast<int>(Value->size()) < PageSize || New == 0)
            return true;
        // The boundary's millisecond is asked again; its rows are skipped by their ids.
        if (First <= Last)
            Start = Last;
        else
            End = Oldest;
    }
}

// [ID, CURRENCY, CURRENCY_NAME, null, null, MTS_STARTED, MTS_UPDATED, null, null, STATUS, null, null,
// AMOUNT, FEES, ...]: the amount above 0 for a deposit, below for a withdrawal; the fees below 0.
void LoadMovements(TLoadContext& Load, TRESTConnection& C) {
    const QString Kind = QStringLiteral("movements");
    // The service filters by the time of the last update: a pending movement comes again once it
    // completed, so the point need not wait for it.
    std::int64_t Newest = Load.SincePoint(Kind);
    TSinceTracker Unused(0); // the point is the newest update seen, pending or not
    const bool Complete = ForEachRow(
        Load, C, QStringLiteral("movements/hist"), TJson::object(), Newest,
        [](const TJson& R) { return R.size() > 6 ? JsonText(R[6]).toLongLong() : 0; },
        [&](const TJson& R) {
            if (R.size() < 14) {
                Load.ReportJsonError(R);
                return false;
            }
            const TExtended Amount = ParseFloatDef(JsonText(R[12]), 0);
            const bool In = Amount > 0;
            const std::int64_t Ms = JsonText(R[In ? 6 : 5]).toLongLong();
            if (LeaveOutUnfinished(Load, Unused, JsonText(R[9]), Ms,
                                   In ? QStringLiteral("deposit") : QStringLiteral("withdrawal")))
                return true;
            const TExtended Fee = std::fabs(ParseFloatDef(JsonText(R[13]), 0));
            return Load.AddTrade(MovementEntry(Load.Name, QStringLiteral("M") + JsonText(R[0]), Ms,
                                               BitfinexCurrency(JsonText(R[1])), In ? Amount - Fee : -Amount,
                                               In, In ? 0 : Fee));
        },
        Newest);
    if (Complete)
        Load.MoveSincePoint(Kind, Newest);
}

// [ID, CURRENCY, WALLET, MTS, null, AMOUNT, BALANCE, null, DESCRIPTION] of one category: what came in is
// income of Kind; what went out (interest paid on a margin position) is no spot movement.
void LoadPayments(TLoadContext& Load, TRESTConnection& C, int Category, const QString& Name,
                  TIncomeKind Income) {
    std::int64_t Newest = Load.SincePoint(Name);
    const bool Complete = ForEachRow(
        Load, C, QStringLiteral("ledgers/hist"), TJson{{"category", Category}}, Newest,
        [](const TJson& R) { return R.size() > 3 ? JsonText(R[3]).toLongLong() : 0; },
        [&](const TJson& R) {
            if (R.size() < 9) {
                Load.ReportJsonError(R);
                return false;
            }
            const TExtended Amount = ParseFloatDef(JsonText(R[5]), 0);
            if (!(Amount > 0))
                return true;
            auto E =
                MovementEntry(Load.Name, QStringLiteral("L") + JsonText(R[0]), JsonText(R[3]).toLongLong(),
                              BitfinexCurrency(JsonText(R[1])), Amount, true);
            E->Comment = JsonText(R[8]);
            return Load.AddTrade(std::move(E), Income);
        },
        Newest);
    if (Complete)
        Load.MoveSincePoint(Name, Newest);
}

} // namespace

void LoadBitfinexMovements(TLoadContext& Load, TRESTConnection& C) {
    Load.LoadKind([&] { LoadMovements(Load, C); });
    // The ledger's "staking payment" (262) and "margin / swap / interest payment" (28) categories.
    Load.LoadKind(
        [&] { LoadPayments(Load, C, 262, QStringLiteral("staking payments"), TIncomeKind::Staking); });
    Load.LoadKind(
        [&] { LoadPayments(Load, C, 28, QStringLiteral("interest payments"), TIncomeKind::Interest); });
}

void AskBitfinexBalances(TLoadContext& Load) {
    TRESTConnection C(Load.CancelFlag());
    const std::optional<TJson> Value = BitfinexPost(Load, C, QStringLiteral("wallets"), TJson::object());
    if (!Value)
        return;
    // [WALLET_TYPE, CURRENCY, BALANCE, UNSETTLED_INTEREST, AVAILABLE_BALANCE, ...]: the exchange
    // (spot) and funding wallets count, BALANCE being what is held in orders too; margin is left out,
    // as its fills are.
    for (const TJson& Wallet : *Value) {
        if (!Wallet.is_array() || Wallet.size() < 3)
            continue;
        const QString Type = JsonText(Wallet[0]);
        if (Type == QStringLiteral("exchange") || Type == QStringLiteral("funding"))
            Load.AddBalance(BitfinexCurrency(JsonText(Wallet[1])), ParseFloat(JsonText(Wallet[2])));
    }
}
