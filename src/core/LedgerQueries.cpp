#include "core/LedgerQueries.h"

namespace {
bool SameExchange(const TTradeData& T, const QString& Exchange) {
    return T.Exchange.compare(Exchange, Qt::CaseInsensitive) == 0;
}
} // namespace

const TTradeData* NewestEntry(const TLedger& Ledger, const QString& Exchange, bool SkipTransfers,
                              const QString& Pair) {
    const TTradeData* Result = nullptr;
    Ledger.TradesList.ScanBackwards([&](int, const TTradeData* T) {
        if (!SameExchange(*T, Exchange) || (SkipTransfers && (T->IsDeposit || T->IsWithdrawal)))
            return false;
        if (!Pair.isEmpty() && (T->SymbolLeft + T->SymbolRight).compare(Pair, Qt::CaseInsensitive) != 0)
            return false;
        Result = T;
        return true;
    });
    return Result;
}

TDateTime LastTradeDate(const TLedger& Ledger, const QString& Exchange) {
    const TTradeData* T = NewestEntry(Ledger, Exchange, false);
    return T ? T->Date : 0;
}

QString LastTradeOrderId(const TLedger& Ledger, const QString& Exchange, const QString& Pair) {
    const TTradeData* T = NewestEntry(Ledger, Exchange, false, Pair);
    return T ? T->OrderId : QString();
}

std::int64_t LastTradeUnixSeconds(const TLedger& Ledger, const QString& Exchange, bool SkipTransfers) {
    const TTradeData* T = NewestEntry(Ledger, Exchange, SkipTransfers);
    return T ? LocalDateTimeToUnixSeconds(T->Date) : 0;
}

int ExchangeTradeCount(const TLedger& Ledger, const QString& Exchange) {
    int Count = 0;
    Ledger.TradesList.ForEach([&](int, const TTradeData* T) {
        if (SameExchange(*T, Exchange))
            ++Count;
    });
    return Count;
}

bool TradeExists(const TLedger& Ledger, const QString& OrderId, const QString& Exchange, TDateTime Date) {
    const TTradeList& List = Ledger.TradesList;
    const int Found = Ledger.FindTradeByDate(0, List.Count() - 1, Date);
    if (Found < 0)
        return false;
    auto Matches = [&](const TTradeData* T) { return T->OrderId == OrderId && SameExchange(*T, Exchange); };
    for (int I = Found; I < List.Count() && List[I]->Date == Date; ++I)
        if (Matches(List[I]))
            return true;
    for (int I = Found - 1; I >= 0 && List[I]->Date == Date; --I)
        if (Matches(List[I]))
            return true;
    return false;
}
