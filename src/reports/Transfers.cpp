#include "reports/Transfers.h"

#include "util/TextHash.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

void TTransferChoices::Forget(std::int32_t Id) {
    std::erase_if(Pairs, [Id](const TPair& P) { return P.Withdrawal == Id || P.Deposit == Id; });
    std::erase(NotTransfers, Id);
}

void TTransferChoices::Pair(std::int32_t Withdrawal, std::int32_t Deposit) {
    Forget(Withdrawal);
    Forget(Deposit);
    Pairs.push_back({Withdrawal, Deposit});
}

void TTransferChoices::MarkNotTransfer(std::int32_t Id) {
    Forget(Id);
    NotTransfers.push_back(Id);
}

bool TTransferChoices::IsNotTransfer(std::int32_t Id) const {
    return std::find(NotTransfers.begin(), NotTransfers.end(), Id) != NotTransfers.end();
}

bool TTransfers::IsManual(int Index) const {
    return Index >= 0 && Index < static_cast<int>(fManual.size()) && fManual[Index];
}

namespace {

bool FitsAutomatic(const TTradeData& W, const TTradeData& D) {
    // Written so that a NaN anywhere fits nothing.
    return D.Date >= W.Date && D.Date <= W.Date + kTransferDays && D.Exchange != W.Exchange && W.Qty > 0 &&
           D.Qty <= W.Qty && D.Qty >= W.Qty * kTransferMinShare;
}

} // namespace

TTransfers FindTransfers(const TTradeList& List, const TTransferChoices& Choices) {
    TTransfers T;
    const int Count = List.Count();
    T.fPartner.assign(Count, -1);
    T.fManual.assign(Count, false);
    std::unordered_map<std::int32_t, int> IndexOfId;
    for (const auto& P : Choices.Pairs) {
        IndexOfId.emplace(P.Withdrawal, -1);
        IndexOfId.emplace(P.Deposit, -1);
    }
    const std::unordered_set<std::int32_t> NotTransfers(Choices.NotTransfers.begin(),
                                                        Choices.NotTransfers.end());
    std::vector<const TTradeData*> Entries(Count);
    std::vector<int> Withdrawals;
    // Deposits by symbol, in date order, with their dates beside them so that a search reads no entry.
    struct TDeposit {
        TDateTime Date;
        int Index;
    };
    std::unordered_map<QString, std::vector<TDeposit>, TTextHash> DepositsOf;
    // Most ledgers have no choices by hand: their sets are then not asked (a look-up costs a division).
    const bool ByHand = !Choices.Pairs.empty() || !Choices.NotTransfers.empty();
    std::vector<int> AllWithdrawals;
    List.ForEach([&](int Index, const TTradeData* E) {
        Entries[Index] = E;
        if (E->IsWithdrawal)
            AllWithdrawals.push_back(Index);
        if (ByHand) {
            if (const auto It = IndexOfId.find(E->ID); It != IndexOfId.end())
                It->second = Index;
            if (NotTransfers.count(E->ID)) {
                T.fPartner[Index] = -2; // taken by the user's word; reset below
                return;
            }
        }
        if (E->IsWithdrawal)
            Withdrawals.push_back(Index);
        else if (E->IsDeposit)
            DepositsOf[E->SymbolLeft].push_back({E->Date, Index});
    });
    auto Link = [&T](int W, int D, bool Manual) {
        T.fPartner[W] = D;
        T.fPartner[D] = W;
        T.fManual[W] = T.fManual[D] = Manual;
        T.Pairs.push_back({W, D, Manual});
    };
    for (const auto& P : Choices.Pairs) {
        const int W = IndexOfId[P.Withdrawal];
        const int D = IndexOfId[P.Deposit];
        if (W < 0 || D < 0 || T.fPartner[W] != -1 || T.fPartner[D] != -1 || !Entries[W]->IsWithdrawal ||
            !Entries[D]->IsDeposit)
            continue;
        Link(W, D, true);
    }
    for (const int W : Withdrawals) {
        if (T.fPartner[W] != -1)
            continue;
        const TTradeData& Out = *Entries[W];
        const auto Found = DepositsOf.find(Out.SymbolLeft);
        if (Found == DepositsOf.end())
            continue;
        const std::vector<TDeposit>& Deposits = Found->second;
        auto It = std::lower_bound(Deposits.begin(), Deposits.end(), Out.Date,
                                   [](const TDeposit& D, TDateTime Date) { return D.Date < Date; });
        for (; It != Deposits.end() && It->Date <= Out.Date + kTransferDays; ++It)
            if (T.fPartner[It->Index] == -1 && FitsAutomatic(Out, *Entries[It->Index])) {
                Link(W, It->Index, false);
                break;
            }
    }
    for (int& Partner : T.fPartner)
        Partner = std::max(Partner, -1);
    std::sort(T.Pairs.begin(), T.Pairs.end(),
              [](const TTransfer& A, const TTransfer& B) { return A.Withdrawal < B.Withdrawal; });
    for (const int Index : AllWithdrawals)
        if (T.fPartner[Index] < 0)
            T.UnpairedWithdrawals.push_back(Index);
    return T;
}

std::vector<int> TransferCandidates(const TTradeList& List, int Index) {
    std::vector<int> Found;
    if (Index < 0 || Index >= List.Count())
        return Found;
    const TTradeData& E = *List[Index];
    if (!E.IsWithdrawal && !E.IsDeposit)
        return Found;
    // The exchanges' clocks and time zones may put a deposit a little before its withdrawal.
    constexpr double Slack = 1;
    List.ForEach([&](int Other, const TTradeData* C) {
        if (Other == Index || C->SymbolLeft != E.SymbolLeft)
            return;
        if (E.IsWithdrawal && C->IsDeposit && C->Qty > 0 && C->Qty <= E.Qty && C->Date >= E.Date - Slack)
            Found.push_back(Other);
        else if (E.IsDeposit && C->IsWithdrawal && E.Qty > 0 && E.Qty <= C->Qty && C->Date <= E.Date + Slack)
            Found.push_back(Other);
    });
    std::stable_sort(Found.begin(), Found.end(), [&List, &E](int A, int B) {
        return std::fabs(List[A]->Date - E.Date) < std::fabs(List[B]->Date - E.Date);
    });
    return Found;
}

bool TTransferFile::Load(const QString& LedgerId, TTransferChoices& Choices, QString& Error) {
    Choices = {};
    QJsonObject Root;
    if (!fFile.Load(LedgerId, Root, Error))
        return false;
    for (const QJsonValue& V : Root.value(QStringLiteral("Pairs")).toArray()) {
        const QJsonObject P = V.toObject();
        const QJsonValue W = P.value(QStringLiteral("Withdrawal"));
        const QJsonValue D = P.value(QStringLiteral("Deposit"));
        if (W.isDouble() && D.isDouble())
            Choices.Pairs.push_back({W.toInt(), D.toInt()});
    }
    for (const QJsonValue& V : Root.value(QStringLiteral("NotTransfers")).toArray())
        if (V.isDouble())
            Choices.NotTransfers.push_back(V.toInt());
    return true;
}

QString TTransferFile::Save(const QString& LedgerId, const TTransferChoices& Choices,
                            const TTradeList& List) {
    std::unordered_set<std::int32_t> Ids;
    List.ForEach([&Ids](int, const TTradeData* E) { Ids.insert(E->ID); });
    QJsonArray Pairs;
    for (const auto& P : Choices.Pairs)
        if (Ids.count(P.Withdrawal) && Ids.count(P.Deposit))
            Pairs.append(QJsonObject{{QStringLiteral("Withdrawal"), P.Withdrawal},
                                     {QStringLiteral("Deposit"), P.Deposit}});
    QJsonArray NotTransfers;
    for (const std::int32_t Id : Choices.NotTransfers)
        if (Ids.count(Id))
            NotTransfers.append(Id);
    return fFile.Save(LedgerId, QJsonObject{{QStringLiteral("Pairs"), Pairs},
                                            {QStringLiteral("NotTransfers"), NotTransfers}});
}

QString TTransferBook::Load(const QString& LedgerId) {
    fLedgerId = LedgerId;
    QString Error;
    fFile.Load(LedgerId, fChoices, Error);
    return Error;
}

QString TTransferBook::Pair(const TTradeList& List, std::int32_t Withdrawal, std::int32_t Deposit) {
    fChoices.Pair(Withdrawal, Deposit);
    return fFile.Save(fLedgerId, fChoices, List);
}

QString TTransferBook::MarkNotTransfer(const TTradeList& List, std::int32_t Id) {
    fChoices.MarkNotTransfer(Id);
    return fFile.Save(fLedgerId, fChoices, List);
}
