#include "ui/summary/MissingHistoryWatch.h"

#include "core/ExchangeHoldings.h"

TMissingHistoryWatch::TMissingHistoryWatch(const TLedger& Ledger,
                                           std::function<void(const QStringList&)> Tell, QObject* Parent)
    : QObject(Parent), fLedger(Ledger), fTell(std::move(Tell)) {
    // An import or an update changes the holdings entry by entry: the sum waits until they settle.
    fSettle.setSingleShot(true);
    fSettle.setInterval(300);
    connect(&fSettle, &QTimer::timeout, this, &TMissingHistoryWatch::Check);
}

void TMissingHistoryWatch::Check() {
    const QStringList Gaps = MissingHistoryTexts(HoldingsByExchange(fLedger));
    if (Gaps == fGaps)
        return;
    fGaps = Gaps;
    if (!Gaps.isEmpty())
        fTell(Gaps);
}
