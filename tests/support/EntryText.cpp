#include "support/EntryText.h"

#include <QDateTime>
#include <QTimeZone>

namespace {
QString Number(TExtended V) {
    return QString::number(static_cast<double>(V), 'g', 12);
}
} // namespace

QString Describe(const TTradeData& E) {
    QString S;
    if (E.IsDeposit || E.IsWithdrawal)
        S = QStringLiteral("%1 %2 %3")
                .arg(E.IsDeposit ? QStringLiteral("deposit") : QStringLiteral("withdrawal"), Number(E.Qty),
                     E.SymbolLeft);
    else
        S = QStringLiteral("%1 %2 %3/%4 at %5")
                .arg(E.IsBuyer ? QStringLiteral("buy") : QStringLiteral("sell"), Number(E.Qty), E.SymbolLeft,
                     E.SymbolRight, Number(E.Price));
    if (E.CommissionQty != 0 || !E.CommissionSymbol.isEmpty())
        S += QStringLiteral(", fee %1 %2").arg(Number(E.CommissionQty), E.CommissionSymbol);
    S += QStringLiteral(", ") + QDateTime::fromMSecsSinceEpoch(E.Timestamp, QTimeZone::utc())
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    S += QStringLiteral(", ") + E.Exchange;
    if (!E.OrderId.isEmpty())
        S += QStringLiteral(", id ") + E.OrderId;
    if (!E.Comment.isEmpty())
        S += QStringLiteral(", ") + E.Comment;
    return S;
}
