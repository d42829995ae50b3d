#include "reports/GainsEngine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <cmath>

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
                           const TReportParams& Params)
    : fLedger(Ledger), fPrices(Prices), fSink(Sink), fParams(Params), fFiat(FIATCurrency()) {}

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
    const TExtended Price = fPrices.GetHistoPrice(*FiatPriceSymbol(E), E.Date, PriceMomentMs(E));
    E.PriceFIAT = E.IsBuyer && !E.IsDeposit ? Price * E.Price : Price;
}

void ForEachPriceLookup(const TLedger& Ledger, const TReportParams& Params,
                        const std::function<void(const QString& Sym, std::int64_t MomentMs)>& Fn) {
    const QString Fiat = FIATCurrency();
    const TTradeList& List = Ledger.TradesList;
    const double LastDay = std::floor(Params.DateTo);
    for (int Index = 0; Index < List.Count(); ++Index) {
        const TTradeData& E = *List[Index];
        if (const QString* Sym = FiatPriceSymbol(E); Sym && *Sym != Fiat)
            Fn(*Sym, PriceMomentMs(E));
        if (E.Date < Params.DateFrom)
            continue;
        if (Params.DateTo > 0 && std::floor(E.Date) > LastDay)
            break;
        if (Params.Mode == 0 && !E.IsDeposit && !E.IsWithdrawal && DisposedSymbol(E) != Fiat)
            Fn(DisposedSymbol(E), PriceMomentMs(E));
    }
}

void TGainsEngine::AddLot(TTradeData& Entry, int Index) {
    if (Entry.Ammount <= 0)
        return;
    if (const QString* Sym = LotSymbol(Entry))
        fLots[*Sym].Items.push_back({&Entry, Index});
}

TExtended TGainsEngine::MatchLots(bool LIFO, int StartIndex, TCalcResults& Results, const QString& Sym,
                                  TExtended Qty, const TTradeData* SaleEntry) {
    Results.clear();
    if (Qty == 0 || Sym.isEmpty())
        return 0;
    return UseLedgerScan ? MatchScan(LIFO, StartIndex, Results, Sym, Qty, SaleEntry)
                         : MatchLists(LIFO, Results, Sym, Qty);
}

TExtended TGainsEngine::MatchScan(bool LIFO, int StartIndex, TCalcResults& Results, const QString& Sym,
                                  TExtended Qty, const TTradeData* SaleEntry) {
    TExtended Cost = 0;
    const TTradeList& List = fLedger.TradesList;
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

TExtended TGainsEngine::MatchLists(bool LIFO, TCalcResults& Results, const QString& Sym, TExtended Qty) {
    TExtended Cost = 0;
    const auto Found = fLots.find(Sym);
    if (Found == fLots.end())
        return Qty > 0 ? -1 : 0; // as the walk: only a positive quantity can fall short
    TLots& Lots = Found->second;
    // The lists hold only lots the pass has reached, in ledger order, so they end at the disposing
    // entry just as the walk over the ledger does.
    if (LIFO) {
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
    const bool LIFO = fParams.Order != 0;
    TCalcResults Results;
    const TExtended FeeCost =
        MatchLots(LIFO, Index, Results, Entry.CommissionSymbol, Entry.CommissionQty, &Entry);
    if (FeeCost < 0)
        return -1;
    Entry.TransferFeeFIAT = FeeCost;
    const QString& Sym = DisposedSymbol(Entry);
    const TExtended Q = Entry.IsBuyer ? Entry.Qty * Entry.Price : Entry.Qty;
    const TExtended SaleCost = MatchLots(LIFO, Index, Results, Sym, Q, &Entry);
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
    // The same moment as the entry's own price look-up: CEX dates are UTC already.
    const TExtended SalePrice = fPrices.GetHistoPrice(Sym, SaleDate, PriceMomentMs(Sale));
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

void TGainsEngine::Run() {
    fLots.clear();
    QElapsedTimer SincePump;
    SincePump.start();
    const TTradeList& List = fLedger.TradesList;
    const double LastDay = std::floor(fParams.DateTo);
    for (int Index = 0; Index < List.Count(); ++Index) {
        if (Cancel && Cancel->load())
            return;
        TTradeData& Entry = *List[Index];
        Entry.Ammount = Entry.Qty;
        FillPriceFIAT(Entry);
        if (!UseLedgerScan)
            AddLot(Entry, Index);
        if (Entry.Date < fParams.DateFrom)
            continue;
        if (fParams.DateTo > 0 && std::floor(Entry.Date) > LastDay)
            break;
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
