#include "reports/GainsEngine.h"

#include "market/HistoPriceStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kMonthMs = 2629800000LL; // 30.4375 days

std::int64_t WholeMs(TDateTime T) {
    return std::llround(T * 86400000.0);
}

// Which asset the entry acquires as a lot, or none.
bool IsLotOf(const TTradeData& E, const QString& Sym) {
    if (E.IsBuyer)
        return E.SymbolLeft == Sym;
    return !E.IsWithdrawal && E.SymbolRight == Sym && E.Price > 0;
}

const QString* LotSymbol(const TTradeData& E) {
    if (E.IsBuyer)
        return &E.SymbolLeft;
    if (!E.IsWithdrawal && E.Price > 0)
        return &E.SymbolRight;
    return nullptr;
}

// Takes what it can of Qty from the lot; returns true when Qty is covered. A buy's or deposit's lot
// holds Ammount units of the asset itself, a sale's lot Ammount × Price units of what it received.
bool TakeFromLot(TTradeData& E, TCalcResults& Results, TExtended& Qty, TExtended& Cost) {
    const TExtended P = E.PriceFIAT;
    const bool SaleLot = !E.IsBuyer;
    const TExtended A = SaleLot ? E.Ammount * E.Price : E.Ammount;
    if (Qty > A) {
        Results.push_back({A, E.Date, A * P});
        Cost += A * P;
        Qty -= A;
        E.Ammount = 0;
        return false;
    }
    Results.push_back({Qty, E.Date, Qty * P});
    Cost += Qty * P;
    E.Ammount = SaleLot ? (A - Qty) / E.Price : A - Qty;
    Qty = 0;
    return true;
}

} // namespace

std::int64_t PriceMomentMs(TDateTime LocalDate) {
    return LocalDateTimeToUnixSeconds(LocalDate) * 1000;
}

std::int64_t PriceMomentMs(const TTradeData& Entry) {
    // CEX entries carry the exchange's UTC time as their date.
    if (Entry.Exchange == QStringLiteral("CEX"))
        return DateTimeToUnixSeconds(Entry.Date) * 1000;
    return PriceMomentMs(Entry.Date);
}

TGainsEngine::TGainsEngine(TLedger& Ledger, TPriceSource& Prices, TReportSink& Sink,
                           const TReportParams& Params, TRESTConnection* Connection)
    : fLedger(Ledger), fPrices(Prices),
      fOwnConnection(Connection ? nullptr : std::make_unique<TRESTConnection>()),
      fConnection(Connection ? *Connection : *fOwnConnection), fSink(Sink), fParams(Params),
      fFiat(FIATCurrency()) {}

TExtended TGainsEngine::HistoPrice(const QString& Sym, std::int64_t MomentMs) {
    // Money is worth itself: a trade for the FIAT currency needs no price service.
    if (Sym == fFiat)
        return 1;
    const std::int64_t Seconds = MomentMs / 1000;
    const TPriceAnswer A = fPrices.MomentPrice(fConnection, Sym, fFiat, Seconds);
    const TExtended Price = A.Ok() ? A.PriceIn(fFiat) : TExtended(0);
    if (Price <= 0) {
        ++fFailedLookups;
        fMissing.Add(Sym, THistoPriceStore::UtcDay(Seconds), A.Cause);
    }
    return Price;
}

namespace {

// The asset whose historical price values the entry, or none when the entry needs no look-up.
const QString* FiatPriceSymbol(const TTradeData& E) {
    if (E.PriceFIAT > 0 || (E.IsDeposit && E.Price > 0))
        return nullptr;
    return E.IsDeposit ? &E.SymbolLeft : &E.SymbolRight;
}

// The asset a disposal gives away, whose price at the sale values its slices.
const QString& DisposedSymbol(const TTradeData& E) {
    return E.IsBuyer ? E.SymbolRight : E.SymbolLeft;
}

} // namespace

void TGainsEngine::FillPriceFIAT(TTradeData& E) {
    if (E.PriceFIAT > 0)
        return;
    if (E.IsDeposit && E.Price > 0) {
        E.PriceFIAT = E.Price;
        return;
    }
    const TExtended Price = HistoPrice(*FiatPriceSymbol(E), PriceMomentMs(E));
    E.PriceFIAT = E.IsBuyer && !E.IsDeposit ? Price * E.Price : Price;
}

namespace {

// A deposit that ends a transfer acquires nothing and needs no price.
bool IsTransferIn(const TTradeData& E, const TTransfers& Transfers, int Index) {
    return E.IsDeposit && Transfers.PartnerOf(Index) >= 0;
}

} // namespace

std::shared_ptr<const TTransfers> ReportTransfers(const TLedger& Ledger, const TReportParams& Params) {
    if (Params.Found)
        return Params.Found;
    return std::make_shared<const TTransfers>(
        Params.Transfers ? FindTransfers(Ledger.TradesList, Params.Choices) : TTransfers{});
}

void ForEachPriceLookup(const TLedger& Ledger, const TReportParams& Params,
                        const std::function<void(const QString& Sym, std::int64_t MomentMs)>& Fn) {
    const QString Fiat = FIATCurrency();
    const TTradeList& List = Ledger.TradesList;
    const std::shared_ptr<const TTransfers> Found = ReportTransfers(Ledger, Params);
    const TTransfers& Transfers = *Found;
    const double LastDay = std::floor(Params.DateTo);
    for (int Index = 0; Index < List.Count(); ++Index) {
        const TTradeData& E = *List[Index];
        if (IsTransferIn(E, Transfers, Index))
            continue;
        if (const QString* Sym = FiatPriceSymbol(E); Sym && *Sym != Fiat)
            Fn(*Sym, PriceMomentMs(E));
        if (E.Date < Params.DateFrom)
            continue;
        if (Params.DateTo > 0 && std::floor(E.Date) > LastDay)
            break;
        // A sale's proceeds come from its own price; only a buy values what it gave away.
        if (Params.Mode == 0 && E.IsBuyer && !E.IsDeposit && DisposedSymbol(E) != Fiat)
            Fn(DisposedSymbol(E), PriceMomentMs(E));
    }
}

namespace {

// HIFO's order: the dearest lot on top, the earlier of two equal ones first. A cost that is not a
// number counts as the cheapest, so the heap stays ordered.
TExtended HifoKey(TExtended PriceFIAT) {
    return std::isnan(PriceFIAT) ? -std::numeric_limits<TExtended>::infinity() : PriceFIAT;
}

template <class TLot> bool CheaperLot(const TLot& A, const TLot& B) {
    return A.CostPerUnit < B.CostPerUnit || (A.CostPerUnit == B.CostPerUnit && A.Index > B.Index);
}

} // namespace

void TGainsEngine::AddLot(TTradeData& Entry, int Index) {
    if (Entry.Ammount <= 0)
        return;
    const QString* Sym = LotSymbol(Entry);
    if (!Sym)
        return;
    std::vector<TLot>& Items = fLots[*Sym].Items;
    Items.push_back({&Entry, Index, HifoKey(Entry.PriceFIAT)});
    if (fParams.Order == moHIFO)
        std::push_heap(Items.begin(), Items.end(), CheaperLot<TLot>);
}

TExtended TGainsEngine::MatchLots(int Order, int StartIndex, TCalcResults& Results, const QString& Sym,
                                  TExtended Qty, const TTradeData* SaleEntry) {
    Results.clear();
    if (Qty == 0 || Sym.isEmpty())
        return 0;
    return UseLedgerScan ? MatchScan(Order, StartIndex, Results, Sym, Qty, SaleEntry)
                         : MatchLists(Order, Results, Sym, Qty);
}

TExtended TGainsEngine::MatchScan(int Order, int StartIndex, TCalcResults& Results, const QString& Sym,
                                  TExtended Qty, const TTradeData* SaleEntry) {
    TExtended Cost = 0;
    const TTradeList& List = fLedger.TradesList;
    if (Order == moHIFO) {
        // Each time, the dearest lot left among those up to the disposing entry.
        for (;;) {
            TTradeData* Best = nullptr;
            TExtended BestKey = 0;
            for (int Idx = 0; Idx <= StartIndex; ++Idx) {
                TTradeData& E = *List[Idx];
                if (E.Ammount > 0 && IsLotOf(E, Sym) && (!Best || HifoKey(E.PriceFIAT) > BestKey)) {
                    Best = &E;
                    BestKey = HifoKey(E.PriceFIAT);
                }
            }
            if (!Best || TakeFromLot(*Best, Results, Qty, Cost))
                break;
        }
        return Qty > 0 ? -1 : Cost;
    }
    const bool LIFO = Order != moFIFO;
    int Idx = LIFO ? StartIndex : 0;
    for (;;) {
        TTradeData& E = *List[Idx];
        if (E.Ammount > 0 && IsLotOf(E, Sym) && TakeFromLot(E, Results, Qty, Cost))
            break;
        if (LIFO) {
            if (Idx == 0)
                break;
            --Idx;
        } else {
            if (&E == SaleEntry || Idx == List.Count() - 1)
                break;
            ++Idx;
        }
    }
    return Qty > 0 ? -1 : Cost;
}

TExtended TGainsEngine::MatchLists(int Order, TCalcResults& Results, const QString& Sym, TExtended Qty) {
    TExtended Cost = 0;
    const auto Found = fLots.find(Sym);
    if (Found == fLots.end())
        return Qty > 0 ? -1 : 0; // as the walk: only a positive quantity can fall short
    TLots& Lots = Found->second;
    // The lists hold only lots the pass has reached, in ledger order, so they end at the disposing
    // entry just as the walk over the ledger does.
    if (Order == moHIFO) {
        while (!Lots.Items.empty()) {
            TTradeData& E = *Lots.Items.front().Entry;
            if (E.Ammount > 0 && TakeFromLot(E, Results, Qty, Cost))
                break;
            std::pop_heap(Lots.Items.begin(), Lots.Items.end(), CheaperLot<TLot>);
            Lots.Items.pop_back(); // used up
        }
    } else if (Order != moFIFO) {
        while (!Lots.Items.empty()) {
            TTradeData& E = *Lots.Items.back().Entry;
            if (E.Ammount > 0 && TakeFromLot(E, Results, Qty, Cost))
                break;
            Lots.Items.pop_back(); // used up: LIFO never comes back to it
        }
    } else {
        while (Lots.Head < Lots.Items.size()) {
            TTradeData& E = *Lots.Items[Lots.Head].Entry;
            if (E.Ammount > 0 && TakeFromLot(E, Results, Qty, Cost))
                break;
            ++Lots.Head;
        }
        if (Lots.Head > 4096 && Lots.Head * 2 > Lots.Items.size()) {
            Lots.Items.erase(Lots.Items.begin(), Lots.Items.begin() + static_cast<std::ptrdiff_t>(Lots.Head));
            Lots.Head = 0;
        }
    }
    return Qty > 0 ? -1 : Cost;
}

TExtended TGainsEngine::CalcEntryCost(TTradeData& Entry, int Index) {
    if (Entry.IsDeposit)
        return Entry.Price * Entry.Qty + Entry.TransferFeeFIAT;
    const int Order = fParams.Order;
    TCalcResults Results;
    const TExtended FeeCost =
        MatchLots(Order, Index, Results, Entry.CommissionSymbol, Entry.CommissionQty, &Entry);
    if (FeeCost < 0)
        return -1;
    Entry.TransferFeeFIAT = FeeCost;
    const QString& Sym = DisposedSymbol(Entry);
    const TExtended Q = Entry.IsBuyer ? Entry.Qty * Entry.Price
                                      : (Entry.IsWithdrawal ? WithdrawnQty(Entry, Index) : Entry.Qty);
    const TExtended SaleCost = MatchLots(Order, Index, Results, Sym, Q, &Entry);
    if (SaleCost < 0)
        return -1;
    if (Entry.IsWithdrawal)
        return FeeCost;
    if (fParams.Mode == 0)
        GainsOfSale(Sym, Results, Entry);
    return FeeCost + SaleCost;
}

void TGainsEngine::GainsOfSale(const QString& Sym, const TCalcResults& Results, const TTradeData& Sale) {
    if (Sym == fFiat)
        return;
    const TDateTime SaleDate = Sale.Date;
    // A sale brings in what it received: Price units of SymbolRight per coin, at SymbolRight's FIAT price
    // (its PriceFIAT), as the per-trade layout counts it. A buy gives away SymbolRight, valued at its
    // price at that moment (the same moment as the entry's own look-up: CEX dates are UTC already).
    const TExtended SalePrice =
        Sale.IsBuyer ? HistoPrice(Sym, PriceMomentMs(Sale)) : Sale.Price * Sale.PriceFIAT;
    const std::int64_t SaleMs = WholeMs(SaleDate);
    for (const TCalcInfo& Slice : Results) {
        const TExtended Cost = Slice.FiatValue;
        const TExtended Proceeds = Slice.Qty * SalePrice;
        const TExtended Gain = Proceeds - Cost;
        const std::int64_t MonthsHeld = std::llabs(SaleMs - WholeMs(Slice.Date)) / kMonthMs;
        const TExtended Taxable = MonthsHeld >= fParams.TaxFreeMonths ? 0 : Gain;
        fSink.GainRow(Sym, Slice, SaleDate, Cost, Proceeds, Gain, Taxable);
    }
}

TExtended TGainsEngine::WithdrawnQty(const TTradeData& Entry, int Index) const {
    const int Deposit = fTransfers->PartnerOf(Index);
    if (Deposit < 0)
        return Entry.Qty;
    return std::max<TExtended>(0, Entry.Qty - fLedger.TradesList[Deposit]->Qty);
}

void TGainsEngine::Run() {
    fLots.clear();
    fTransfers = ReportTransfers(fLedger, fParams);
    fTransfersUsed = 0;
    QElapsedTimer SincePump;
    SincePump.start();
    const TTradeList& List = fLedger.TradesList;
    const double LastDay = std::floor(fParams.DateTo);
    for (int Index = 0; Index < List.Count(); ++Index) {
        if (Cancel && Cancel->load())
            return;
        TTradeData& Entry = *List[Index];
        const bool TransferIn = IsTransferIn(Entry, *fTransfers, Index);
        Entry.Ammount = TransferIn ? 0 : Entry.Qty;
        if (!TransferIn)
            FillPriceFIAT(Entry);
        if (!UseLedgerScan)
            AddLot(Entry, Index);
        if (Entry.Date < fParams.DateFrom)
            continue;
        if (fParams.DateTo > 0 && std::floor(Entry.Date) > LastDay)
            break;
        if (Entry.IsWithdrawal && fTransfers->PartnerOf(Index) >= 0)
            ++fTransfersUsed;
        if (Pump && SincePump.elapsed() >= 10) {
            Pump();
            SincePump.restart();
        }
        const TExtended Proceeds = (Entry.IsBuyer ? Entry.Qty : Entry.Qty * Entry.Price) * Entry.PriceFIAT;
        const TExtended Cost = CalcEntryCost(Entry, Index);
        if (fParams.Mode == 1 && !Entry.IsDeposit && !Entry.IsWithdrawal)
            fSink.TradeRow(Entry, Cost, Proceeds);
    }
}
