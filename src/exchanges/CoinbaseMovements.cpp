// The Coinbase app's transactions, account by account, through the v2 API with the key of the fills.
#include "exchanges/CdpKey.h"
#include "exchanges/CoinbaseConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "net/CallCounter.h"
#include "util/ExchangeFormats.h"

#include <QHash>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace {

// A signed GET of Path with Params; the answer's object, or nothing after a recorded error.
std::optional<TJson> CoinbaseGet(TLoadContext& Load, TRESTConnection& C, const TCdpKey& Key,
                                 const QString& Path,
                                 const std::vector<std::pair<QString, QString>>& Params) {
    // 10 000 requests an hour per key; one counter per process.
    static TCallCounter Counter = TCallCounter::PerWindow(10000, 3600);
    Counter.Before(1, Load.CancelFlag().get());
    const QString Base = ServiceURLs().Exchanges[exCoinbase];
    const QString Uri = QStringLiteral("GET ") + HostOfURL(Base) + PathOfURL(Base) + Path;
    C.BaseURL = Base;
    C.Resource = Path;
    C.Method = THttpMethod::Get;
    C.ClearParams();
    for (const auto& [Name, Value] : Params)
        C.AddParam(Name, Value);
    C.Sign = [&Key, Uri](TRESTConnection& R) {
        R.AddParam(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + Key.Token(Uri, UnixNow()),
                   TParamKind::HttpHeader);
    };
    const std::optional<TJson> Value = Load.Execute(C);
    if (!Value)
        return std::nullopt;
    if (C.StatusCode() >= 400 || !Value->is_object() || !Value->contains("data") ||
        !(*Value)["data"].is_array()) {
        Load.AddError(AnswerMessage(*Value));
        return std::nullopt;
    }
    return Value;
}

// The cursor of the next page; empty after the last.
QString NextCursor(const TJson& Page) {
    const auto P = Page.find("pagination");
    if (P == Page.end() || !P->is_object())
        return {};
    const auto N = P->find("next_starting_after");
    return N == P->end() || N->is_null() ? QString() : JsonText(*N);
}

// Every account of the key, 300 at a time. False when the load ended.
template <class F>
bool ForEachAccount(TLoadContext& Load, TRESTConnection& C, const TCdpKey& Key, F&& Account) {
    for (QString Cursor;;) {
        std::vector<std::pair<QString, QString>> Params{{QStringLiteral("limit"), QStringLiteral("300")}};
        if (!Cursor.isEmpty())
            Params.emplace_back(QStringLiteral("starting_after"), Cursor);
        const std::optional<TJson> Page = CoinbaseGet(Load, C, Key, QStringLiteral("/v2/accounts"), Params);
        if (!Page)
            return false;
        for (const TJson& A : (*Page)["data"])
            Account(A);
        Cursor = NextCursor(*Page);
        if (Cursor.isEmpty() || (*Page)["data"].empty())
            return true;
    }
}

// What a transaction type is.
enum class TKind { Deposit, Withdrawal, ByAmount, Reward, Trade, Conversion, OwnMove, Fill, Other };
struct TTypeOf {
    TKind Kind;
    TIncomeKind Income = TIncomeKind::None;
};
TTypeOf TypeOf(const QString& Type) {
    static const QHash<QString, TTypeOf> Types{
        {QStringLiteral("receive"), {TKind::Deposit}},
        {QStringLiteral("fiat_deposit"), {TKind::Deposit}},
        {QStringLiteral("exchange_deposit"), {TKind::Deposit}},
        {QStringLiteral("pro_deposit"), {TKind::Deposit}},
        {QStringLiteral("intx_deposit"), {TKind::Deposit}},
        {QStringLiteral("fiat_withdrawal"), {TKind::Withdrawal}},
        {QStringLiteral("exchange_withdrawal"), {TKind::Withdrawal}},
        {QStringLiteral("pro_withdrawal"), {TKind::Withdrawal}},
        {QStringLiteral("intx_withdrawal"), {TKind::Withdrawal}},
        {QStringLiteral("vault_withdrawal"), {TKind::OwnMove}},
        {QStringLiteral("send"), {TKind::ByAmount}},
        {QStringLiteral("staking_reward"), {TKind::Reward, TIncomeKind::Staking}},
        {QStringLiteral("inflation_reward"), {TKind::Reward, TIncomeKind::Staking}},
        {QStringLiteral("interest"), {TKind::Reward, TIncomeKind::Interest}},
        {QStringLiteral("earn_payout"), {TKind::Reward, TIncomeKind::Other}},
        {QStringLiteral("incentives_rewards_payout"), {TKind::Reward, TIncomeKind::Referral}},
        {QStringLiteral("subscription_rebate"), {TKind::Reward, TIncomeKind::Other}},
        {QStringLiteral("buy"), {TKind::Trade}},
        {QStringLiteral("sell"), {TKind::Trade}},
        {QStringLiteral("trade"), {TKind::Conversion}},
        {QStringLiteral("transfer"), {TKind::OwnMove}},
        {QStringLiteral("staking_transfer"), {TKind::OwnMove}},
        {QStringLiteral("unstaking_transfer"), {TKind::OwnMove}},
        {QStringLiteral("advanced_trade_fill"), {TKind::Fill}}};
    return Types.value(Type.toLower(), {TKind::Other});
}

struct TMoney {
    TExtended Amount = 0;
    QString Currency;
};
TMoney MoneyOf(const TJson& Tx, const char* Member) {
    const auto M = Tx.find(Member);
    if (M == Tx.end() || !M->is_object())
        return {};
    return {MemberNumber(*M, "amount"), MemberText(*M, "currency").toUpper()};
}

// The network fee of a send, and what went on chain: the amount without the fee.
TMoney NetworkFee(const TJson& Tx) {
    const auto N = Tx.find("network");
    return N == Tx.end() || !N->is_object() ? TMoney{} : MoneyOf(*N, "transaction_fee");
}

struct TLeg {
    QString Id;
    std::int64_t Ms = 0;
    TMoney Change;
};

} // namespace

void LoadCoinbaseMovements(TLoadContext& Load, TRESTConnection& C, const TCdpKey& Key) {
    const QString Kind = QStringLiteral("transactions");
    const std::int64_t Since = Load.SincePoint(Kind);
    TSinceTracker Next(UnixNow() * 1000);
    std::map<QString, std::vector<TLeg>> Conversions; // a conversion's two legs, by its trade id
    std::vector<QString> Accounts;
    if (!ForEachAccount(Load, C, Key, [&](const TJson& A) { Accounts.push_back(MemberText(A, "id")); }))
        return;
    // Each account's transactions, newest first, back to the since point.
    for (const QString& Account : Accounts) {
        const QString Path = QStringLiteral("/v2/accounts/%1/transactions").arg(Account);
        for (QString Cursor;;) {
            std::vector<std::pair<QString, QString>> Params{{QStringLiteral("limit"), QStringLiteral("100")}};
            if (!Cursor.isEmpty())
                Params.emplace_back(QStringLiteral("starting_after"), Cursor);
            const std::optional<TJson> Page = CoinbaseGet(Load, C, Key, Path, Params);
            if (!Page)
                return;
            bool Older = false;
            for (const TJson& Tx : (*Page)["data"]) {
                const std::int64_t Ms = RFC3339ToUnixMs(MemberText(Tx, "created_at"));
                if (Ms < Since) {
                    Older = true;
                    break;
                }
                const QString Id = MemberText(Tx, "id");
                const TTypeOf Type = TypeOf(MemberText(Tx, "type"));
                const TMoney Amount = MoneyOf(Tx, "amount");
                const bool In = Amount.Amount > 0;
                if (Type.Kind == TKind::OwnMove || Type.Kind == TKind::Fill)
                    continue;
                if (Type.Kind == TKind::Other) {
                    Load.Log(QStringLiteral("Coinbase: a transaction of type \"%1\" was left out (%2)")
                                 .arg(MemberText(Tx, "type"), Id));
                    Load.LeaveOut(QStringLiteral("transaction of another kind"),
                                  QStringLiteral("transactions of other kinds"));
                    continue;
                }
                const QString What = Type.Kind == TKind::Reward ? QStringLiteral("reward")
                                     : Type.Kind == TKind::Trade || Type.Kind == TKind::Conversion
                                         ? QStringLiteral("trade")
                                     : In ? QStringLiteral("deposit")
                                          : QStringLiteral("withdrawal");
                if (LeaveOutUnfinished(Load, Next, MemberText(Tx, "status"), Ms, What))
                    continue;
                bool Kept = true;
                switch (Type.Kind) {
                case TKind::Reward: {
                    auto E = MovementEntry(Load.Name, Id, Ms, Amount.Currency, Amount.Amount, true);
                    E->Comment = MemberText(Tx, "type");
                    Kept = Load.AddTrade(std::move(E), Type.Income);
                    break;
                }
                case TKind::Trade: {
                    // The coin bought or sold against what it cost or brought in the user's money. The
                    // money's own side of it, in a fiat account, tells the same trade again.
                    const TMoney Native = MoneyOf(Tx, "native_amount");
                    if (Native.Currency == Amount.Currency)
                        break;
                    const TExtended Coin = std::fabs(Amount.Amount), Money = std::fabs(Native.Amount);
                    Kept = Load.AddTrade(
                        In ? ConversionEntry(Load.Name, Id, Ms, Amount.Currency, Coin, Native.Currency, Money)
                           : ConversionEntry(Load.Name, Id, Ms, Native.Currency, Money, Amount.Currency,
                                             Coin));
                    break;
                }
                case TKind::Conversion: {
                    const auto T = Tx.find("trade");
                    const QString TradeId = T != Tx.end() && T->is_object() ? MemberText(*T, "id") : Id;
                    Conversions[TradeId].push_back({Id, Ms, Amount});
                    break;
                }
                default: {
                    const TMoney Fee = NetworkFee(Tx);
                    const TExtended FeeQty =
                        !In && Fee.Currency == Amount.Currency ? std::fabs(Fee.Amount) : 0;
                    // A send's amount is all that left the account: what went on chain and the fee.
                    const TExtended Qty = In ? Amount.Amount : std::fabs(Amount.Amount) - FeeQty;
                    Kept = Load.AddTrade(MovementEntry(Load.Name, Id, Ms, Amount.Currency, Qty, In, FeeQty));
                }
                }
                if (!Kept)
                    return;
            }
            Cursor = NextCursor(*Page);
            if (Older || Cursor.isEmpty() || (*Page)["data"].empty() || Load.Cancelled())
                break;
        }
        if (Load.Cancelled())
            return;
    }
    for (const auto& [TradeId, Legs] : Conversions) {
        const auto In =
            std::find_if(Legs.begin(), Legs.end(), [](const TLeg& L) { return L.Change.Amount > 0; });
        const auto Out =
            std::find_if(Legs.begin(), Legs.end(), [](const TLeg& L) { return L.Change.Amount < 0; });
        if (Legs.size() != 2 || In == Legs.end() || Out == Legs.end()) {
            // The other leg is older than the since point, or the answer is of another shape: the next
            // full load pairs it; nothing is guessed.
            Load.Log(QStringLiteral("Coinbase: the conversion %1 came without its other side").arg(TradeId));
            Load.LeaveOut(QStringLiteral("conversion without its other side"),
                          QStringLiteral("conversions without their other side"));
            continue;
        }
        if (!Load.AddTrade(ConversionEntry(Load.Name, TradeId, In->Ms, In->Change.Currency, In->Change.Amount,
                                           Out->Change.Currency, -Out->Change.Amount)))
            return;
    }
    Load.MoveSincePoint(Kind, Next.Next());
}

void AskCoinbaseBalances(TLoadContext& Load) {
    const TCdpKey Key(Load.Credentials.APIKey, Load.Credentials.SecretKey);
    TRESTConnection C(Load.CancelFlag());
    // An account's balance is all it holds, what orders hold included; the money accounts are listed
    // like the coins' ones.
    ForEachAccount(Load, C, Key, [&Load](const TJson& A) {
        const TJson& Balance = Member(A, "balance");
        Load.AddBalance(MemberText(Balance, "currency").toUpper(), MemberNumber(Balance, "amount"));
    });
}
