#include "ui/summary/HoldingsCheck.h"

THoldingsCheck::THoldingsCheck(const TLedger& Ledger, std::function<void(const QStringList&)> Tell,
                               QObject* Parent)
    : QObject(Parent), fLedger(Ledger), fTell(std::move(Tell)) {
    // An import or an update changes the holdings entry by entry: the sum waits until they settle.
    fSettle.setSingleShot(true);
    fSettle.setInterval(300);
    connect(&fSettle, &QTimer::timeout, this, &THoldingsCheck::Check);
}

void THoldingsCheck::Check() {
    fLast = CheckBalances(fLedger, Balances ? Balances() : std::vector<TExchangeBalances>{});
    if (Checked)
        Checked(fLast);
    if (fLast.MissingHistory == fGaps)
        return;
    fGaps = fLast.MissingHistory;
    if (!fGaps.isEmpty())
        fTell(fGaps);
}
