// Trades that an export writes as separate rows for what left and what came in.
#include "import/exports/ExportFormat.h"

#include "core/EntryKinds.h"

#include <map>

namespace {
QString CoinList(const std::map<QString, TExtended>& Sums) {
    QStringList Coins;
    for (const auto& [Coin, Sum] : Sums)
        Coins << Coin;
    return Coins.join(QStringLiteral(", "));
}
} // namespace

TExportEntries OneLeg(TExportLeg Leg) {
    TExportEntries Out;
    Out.Leg = std::move(Leg);
    return Out;
}

TExportEntries TradeFromLegs(const QString& Exchange, const std::vector<TExportLeg>& Legs) {
    std::map<QString, TExtended> Sums; // what each coin changed by, fees aside
    std::map<QString, TExtended> Fees;
    QString Id;
    for (const TExportLeg& L : Legs) {
        if (L.IsFee) {
            Fees[L.Coin] += -L.Change;
        } else {
            Sums[L.Coin] += L.Change;
            if (L.Fee != 0)
                Fees[L.Coin] += L.Fee;
        }
        if (Id.isEmpty())
            Id = L.Id;
    }
    std::erase_if(Sums, [](const auto& S) { return S.second == 0; });
    std::erase_if(Fees, [](const auto& F) { return F.second == 0; });
    const auto In = std::find_if(Sums.begin(), Sums.end(), [](const auto& S) { return S.second > 0; });
    const auto Out = std::find_if(Sums.begin(), Sums.end(), [](const auto& S) { return S.second < 0; });
    const QString& At = Legs.front().Time;
    if (Sums.size() != 2 || In == Sums.end() || Out == Sums.end())
        return NoEntry(Sums.empty() ? QStringLiteral("a trade at %1 without coins").arg(At)
                                    : QStringLiteral("trade rows at %1 are not one coin for another (%2)")
                                          .arg(At, CoinList(Sums)));
    if (Fees.size() > 1)
        return NoEntry(
            QStringLiteral("trade rows at %1 pay fees in several coins (%2)").arg(At, CoinList(Fees)));
    QString Problem;
    auto E = NewExportEntry(Exchange, Legs.front().Time, Problem);
    if (!E)
        return NoEntry(Problem);
    MakeSwap(*E, In->first, In->second, Out->first, -Out->second);
    if (!Fees.empty()) {
        E->CommissionSymbol = Fees.begin()->first;
        E->CommissionQty = Fees.begin()->second;
    }
    E->OrderId = Id;
    return OneEntry(std::move(E));
}
