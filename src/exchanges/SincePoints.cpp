#include "exchanges/SincePoints.h"

#include <QJsonObject>

QString TSincePoints::Load(const QString& LedgerId) {
    fLedgerId = LedgerId;
    fPoints.clear();
    QJsonObject Root;
    QString Error;
    fFile.Load(LedgerId, Root, Error);
    const QJsonObject Exchanges = Root.value(QStringLiteral("Since")).toObject();
    for (auto E = Exchanges.begin(); E != Exchanges.end(); ++E) {
        const QJsonObject Kinds = E.value().toObject();
        for (auto K = Kinds.begin(); K != Kinds.end(); ++K)
            // Milliseconds fit a double exactly; anything else is no point.
            if (K.value().isDouble() && K.value().toDouble() > 0)
                fPoints[E.key()][K.key()] = static_cast<std::int64_t>(K.value().toDouble());
    }
    return Error;
}

std::int64_t TSincePoints::Get(const QString& Exchange, const QString& Kind) const {
    const auto E = fPoints.find(Exchange);
    if (E == fPoints.end())
        return 0;
    const auto K = E->second.find(Kind);
    return K == E->second.end() ? 0 : K->second;
}

QString TSincePoints::Set(const QString& Exchange, const std::map<QString, std::int64_t>& Points) {
    if (Points.empty())
        return {};
    for (const auto& [Kind, Ms] : Points)
        fPoints[Exchange][Kind] = Ms;
    return Save();
}

QString TSincePoints::Forget(const QString& Exchange) {
    if (fPoints.erase(Exchange) == 0)
        return {};
    return Save();
}

QString TSincePoints::Save() {
    QJsonObject Exchanges;
    for (const auto& [Exchange, Kinds] : fPoints) {
        QJsonObject Object;
        for (const auto& [Kind, Ms] : Kinds)
            Object.insert(Kind, static_cast<double>(Ms));
        Exchanges.insert(Exchange, Object);
    }
    return fFile.Save(fLedgerId, QJsonObject{{QStringLiteral("Since"), Exchanges}});
}
