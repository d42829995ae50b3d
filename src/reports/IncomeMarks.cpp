#include "reports/IncomeMarks.h"

#include <QJsonArray>
#include <QJsonObject>
#include <array>
#include <utility>

namespace {

const std::array<std::pair<TIncomeKind, const char*>, 6> Names{{{TIncomeKind::Staking, "staking"},
                                                                {TIncomeKind::Interest, "interest"},
                                                                {TIncomeKind::Mining, "mining"},
                                                                {TIncomeKind::Airdrop, "airdrop"},
                                                                {TIncomeKind::Referral, "referral"},
                                                                {TIncomeKind::Other, "other"}}};

} // namespace

QString IncomeKindName(TIncomeKind Kind) {
    for (const auto& [K, Name] : Names)
        if (K == Kind)
            return QString::fromLatin1(Name);
    return {};
}

TIncomeKind IncomeKindFromName(const QString& Name) {
    for (const auto& [K, Text] : Names)
        if (Name == QLatin1String(Text))
            return K;
    return TIncomeKind::None;
}

QString TIncomeBook::Load(const QString& LedgerId) {
    fLedgerId = LedgerId;
    fMarks.clear();
    QJsonObject Root;
    QString Error;
    fFile.Load(LedgerId, Root, Error);
    for (const QJsonValue& V : Root.value(QStringLiteral("Income")).toArray()) {
        const QJsonObject M = V.toObject();
        const QJsonValue Id = M.value(QStringLiteral("Entry"));
        const TIncomeKind Kind = IncomeKindFromName(M.value(QStringLiteral("Kind")).toString());
        if (Id.isDouble() && Kind != TIncomeKind::None)
            fMarks[Id.toInt()] = Kind;
    }
    return Error;
}

TIncomeKind TIncomeBook::KindOf(std::int32_t Id) const {
    const auto Found = fMarks.find(Id);
    return Found == fMarks.end() ? TIncomeKind::None : Found->second;
}

QString TIncomeBook::Mark(const TTradeList& List, std::int32_t Id, TIncomeKind Kind) {
    return Mark(List, TIncomeList{{Id, Kind}});
}

QString TIncomeBook::Mark(const TTradeList& List, const TIncomeList& Marks) {
    for (const auto& [Id, Kind] : Marks)
        if (Kind == TIncomeKind::None)
            fMarks.erase(Id);
        else
            fMarks[Id] = Kind;
    // Written in entry order, so that the file reads the same for the same marks.
    QJsonArray Items;
    List.ForEach([&](int, const TTradeData* E) {
        if (const auto Found = fMarks.find(E->ID); Found != fMarks.end())
            Items.append(QJsonObject{{QStringLiteral("Entry"), E->ID},
                                     {QStringLiteral("Kind"), IncomeKindName(Found->second)}});
    });
    return fFile.Save(fLedgerId, QJsonObject{{QStringLiteral("Income"), Items}});
}
