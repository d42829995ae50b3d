#include "core/LedgerUndo.h"

#include <algorithm>
#include <memory>

void TLedgerUndo::Push(TStep Step) {
    fDone.push_back(std::move(Step));
    if (fDone.size() > fSteps)
        fDone.pop_front();
}

void TLedgerUndo::Deleting(const std::vector<const TTradeData*>& Entries) {
    if (Entries.empty())
        return;
    TStep Step;
    Step.Deleted = true;
    Step.Where = Entries;
    for (const TTradeData* E : Entries)
        Step.Values.push_back(*E);
    Push(std::move(Step));
}

void TLedgerUndo::Edited(const TTradeData* Entry, const TTradeData& Before) {
    TStep Step;
    Step.Where.push_back(Entry);
    Step.Values.push_back(Before);
    Push(std::move(Step));
}

QString TLedgerUndo::Undo() {
    if (fDone.empty())
        return {};
    TStep Step = std::move(fDone.back());
    fDone.pop_back();
    if (Step.Deleted) {
        for (size_t I = 0; I < Step.Values.size(); ++I) {
            auto Back = std::make_unique<TTradeData>(Step.Values[I]);
            const TTradeData* Now = Back.get();
            fLedger.AddTrade(std::move(Back), false);
            // Earlier edits of the entry refer to it where it is now.
            for (TStep& Earlier : fDone)
                std::replace(Earlier.Where.begin(), Earlier.Where.end(), Step.Where[I], Now);
        }
        fLedger.Listener().HoldingsChanged();
        fLedger.Listener().EntriesChanged(TGridKind::All);
        fLedger.SetModified(true);
        const int N = static_cast<int>(Step.Values.size());
        return N == 1 ? QStringLiteral("The deleted entry is back")
                      : QStringLiteral("%1 deleted entries are back").arg(N);
    }
    for (int I = 0; I < fLedger.TradesList.Count(); ++I) {
        TTradeData* E = fLedger.TradesList[I];
        if (E != Step.Where.front())
            continue;
        const TTradeData Now = *E;
        *E = Step.Values.front();
        fLedger.UpdateTrade(&Now, E);
        fLedger.Listener().EntriesChanged(TGridKind::All);
        fLedger.SetModified(true);
        return QStringLiteral("The edit is taken back");
    }
    return {};
}
