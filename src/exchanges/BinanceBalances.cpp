// What a Binance account holds, wallet by wallet, as the same key may ask: spot, funding and Simple
// Earn. Margin and futures wallets are left out, as their fills are.
#include "exchanges/BinanceConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"

#include <map>

namespace {

// The spot account lists a flexible earn position of X as "LDX" where the earn position itself may
// also be listed: the coin it stands for, or nothing when it is not such an asset ("LDO" is a coin of
// its own, with one letter after the prefix).
QString EarnMirrorOf(const QString& Asset) {
    return Asset.startsWith(QStringLiteral("LD")) && Asset.size() >= 4 ? Asset.mid(2) : QString();
}

} // namespace

void AskBinanceBalances(TLoadContext& Load) {
    TRESTConnection C(Load.CancelFlag());
    const TBinanceClock Clock(C, Load.Credentials);
    // Simple Earn first: a flexible position it lists is counted from there, not again as an LD asset.
    std::map<QString, TExtended> Flexible;
    const auto Position = [&](const char* Member, std::map<QString, TExtended>* Into) {
        return [&Load, Member, Into](const TJson& Row) {
            const QString Coin = MemberText(Row, "asset");
            const TExtended Qty = MemberNumber(Row, Member);
            if (Into)
                (*Into)[Coin] += Qty;
            Load.AddBalance(Coin, Qty);
            return true;
        };
    };
    const std::vector<TTimeWindow> Whole{TTimeWindow{}};
    if (!ForEachBinanceRowsPage(Load, C, Clock, QStringLiteral("sapi/v1/simple-earn/flexible/position"), {},
                                Whole, Position("totalAmount", &Flexible)) ||
        !ForEachBinanceRowsPage(Load, C, Clock, QStringLiteral("sapi/v1/simple-earn/locked/position"), {},
                                Whole, Position("amount", nullptr)))
        return;
    const std::optional<TJson> Funding = GetBinanceSigned(
        Load, C, Clock, QStringLiteral("sapi/v1/asset/get-funding-asset"), {}, {}, THttpMethod::Post);
    if (!Funding)
        return;
    if (!Funding->is_array()) {
        Load.ReportJsonError(*Funding);
        return;
    }
    // What waits to be withdrawn or is frozen is still the user's until it leaves.
    for (const TJson& Row : *Funding)
        Load.AddBalance(MemberText(Row, "asset"), MemberNumber(Row, "free") + MemberNumber(Row, "locked") +
                                                      MemberNumber(Row, "freeze") +
                                                      MemberNumber(Row, "withdrawing"));
    const std::optional<TJson> Spot =
        GetBinanceSigned(Load, C, Clock, QStringLiteral("api/v3/account"),
                         {{QStringLiteral("omitZeroBalances"), QStringLiteral("true")}});
    if (!Spot)
        return;
    const auto Balances = Spot->is_object() ? Spot->find("balances") : Spot->end();
    if (Balances == Spot->end() || !Balances->is_array()) {
        Load.ReportJsonError(*Spot);
        return;
    }
    for (const TJson& Row : *Balances) {
        QString Asset = MemberText(Row, "asset");
        if (const QString Coin = EarnMirrorOf(Asset); !Coin.isEmpty()) {
            if (Flexible.count(Coin))
                continue;
            Asset = Coin;
        }
        Load.AddBalance(Asset, MemberNumber(Row, "free") + MemberNumber(Row, "locked"));
    }
}
