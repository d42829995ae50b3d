#include "core/LedgerQueries.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
bool SameExchange(const TTradeData& T, const QString& Exchange) {
    return T.Exchange.compare(Exchange, Qt::CaseInsensitive) == 0;
}

std::int64_t WholeSecond(TDateTime Date) {
    // Half a millisecond absorbs the representation error of a date held in days.
    return static_cast<std::int64_t>(std::floor(Date * 86400.0 + 0.0005));
}

// What a fill is, whatever id an API gives it. Its texts share the entry's: a million keys cost no
// copies.
struct TFillKey {
    std::int64_t Second = 0;
    QString Left, Right;
    int Kind = 0;
    TExtendedBytes Qty{}, Price{};
    bool operator==(const TFillKey& O) const {
        return Second == O.Second && Kind == O.Kind && Qty == O.Qty && Price == O.Price && Left == O.Left &&
               Right == O.Right;
    }
};

size_t qHash(const TFillKey& K, size_t Seed = 0) {
    const auto Bytes = [](const TExtendedBytes& B) {
        return QByteArrayView(reinterpret_cast<const char*>(B.data()), static_cast<qsizetype>(B.size()));
    };
    return qHashMulti(Seed, K.Second, K.Left, K.Right, K.Kind, qHash(Bytes(K.Qty)), qHash(Bytes(K.Price)));
}

TFillKey FillKey(const TTradeData& T) {
    return {WholeSecond(T.Date),     T.SymbolLeft.toUpper(),
            T.SymbolRight.toUpper(), (T.IsBuyer ? 1 : 0) + (T.IsDeposit ? 2 : 0) + (T.IsWithdrawal ? 4 : 0),
            EncodeExtended(T.Qty),   EncodeExtended(T.Price)};
}

// Held entries by key, each standing for one incoming entry.
template <class TKey> class THeldCounts {
  public:
    void Add(const TKey& Key) { ++fCount[Key]; }
    bool Consume(const TKey& Key) {
        auto It = fCount.find(Key);
        if (It == fCount.end() || It.value() == 0)
            return false;
        --It.value();
        return true;
    }

  private:
    QHash<TKey, int> fCount;
};

// The first entry of the sorted list from the second before the oldest of Entries on.
int FirstIndexFrom(const TTradeList& List, const std::vector<std::unique_ptr<TTradeData>>& Entries) {
    TDateTime Oldest = Entries.front()->Date;
    for (const auto& E : Entries)
        Oldest = std::min(Oldest, E->Date);
    const TDateTime From = std::floor(Oldest * 86400.0) / 86400.0 - 1.0 / 86400.0;
    int First = 0, Last = List.Count() - 1;
    while (First <= Last) {
        const int Mid = First + (Last - First) / 2;
        if (List[Mid]->Date < From)
            First = Mid + 1;
        else
            Last = Mid - 1;
    }
    return First;
}

QString IdKey(const TTradeData& T) {
    return T.OrderId + u'|' + T.Exchange.toLower();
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

int AddLoadedEntries(TLedger& Ledger, const QString& Exchange,
                     std::vector<std::unique_ptr<TTradeData>> Entries, std::vector<std::int32_t>* AddedIds) {
    if (Entries.empty())
        return 0;
    // Held fills of the exchange from the batch's first second on, by what they are.
    THeldCounts<TFillKey> Held;
    const TTradeList& List = Ledger.TradesList;
    for (int I = FirstIndexFrom(List, Entries); I < List.Count(); ++I)
        if (SameExchange(*List[I], Exchange))
            Held.Add(FillKey(*List[I]));
    // First the entries known by their id, so that each takes its own held twin out of the count.
    std::vector<bool> Skip(Entries.size(), false);
    QSet<QString> Seen;
    for (size_t I = 0; I < Entries.size(); ++I) {
        const TTradeData& E = *Entries[I];
        const QString Id = E.OrderId + u'|' + QString::number(E.Date, 'g', 17);
        if (Seen.contains(Id) || TradeExists(Ledger, E.OrderId, Exchange, E.Date)) {
            Skip[I] = true;
            if (!Seen.contains(Id))
                Held.Consume(FillKey(E));
        }
        Seen.insert(Id);
    }
    int Added = 0;
    for (size_t I = 0; I < Entries.size(); ++I) {
        if (Skip[I] || Held.Consume(FillKey(*Entries[I])))
            continue;
        if (AddedIds)
            AddedIds->push_back(Entries[I]->ID);
        Ledger.AddTrade(std::move(Entries[I]), false);
        ++Added;
    }
    return Added;
}

std::vector<bool> HeldAmong(const TLedger& Ledger, const std::vector<std::unique_ptr<TTradeData>>& Entries) {
    std::vector<bool> Held(Entries.size(), false);
    if (Entries.empty())
        return Held;
    const TTradeList& List = Ledger.TradesList;
    QSet<QString> BatchIds;
    for (const auto& E : Entries)
        if (!E->OrderId.isEmpty())
            BatchIds.insert(IdKey(*E));
    // Ids are looked up in the whole ledger (an export may be re-imported years later), contents only
    // from the batch's first second on.
    THeldCounts<QString> HeldIds;
    THeldCounts<TFillKey> HeldFills;
    const int First = FirstIndexFrom(List, Entries);
    for (int I = 0; I < List.Count(); ++I) {
        const TTradeData& T = *List[I];
        if (!T.OrderId.isEmpty() && BatchIds.contains(IdKey(T)))
            HeldIds.Add(IdKey(T));
        if (I >= First)
            HeldFills.Add(FillKey(T));
    }
    for (size_t I = 0; I < Entries.size(); ++I) {
        const TTradeData& E = *Entries[I];
        if (!E.OrderId.isEmpty() && HeldIds.Consume(IdKey(E))) {
            Held[I] = true;
            HeldFills.Consume(FillKey(E)); // its held twin, when unchanged, stands for nothing else
        }
    }
    for (size_t I = 0; I < Entries.size(); ++I)
        if (!Held[I] && HeldFills.Consume(FillKey(*Entries[I])))
            Held[I] = true;
    return Held;
}

TAddResult AddImportedEntries(TLedger& Ledger, std::vector<std::unique_ptr<TTradeData>> Entries) {
    TAddResult Result;
    const std::vector<bool> Held = HeldAmong(Ledger, Entries);
    for (size_t I = 0; I < Entries.size(); ++I) {
        if (Held[I]) {
            ++Result.Held;
            continue;
        }
        Ledger.AddTrade(std::move(Entries[I]), false);
        ++Result.Added;
    }
    return Result;
}
