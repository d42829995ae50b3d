#include "reports/GainsEngine.h"

#include "market/HistoPriceStore.h"

#include <QDate>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cmath>

std::int64_t PriceMomentMs(TDateTime LocalDate) {
    return LocalDateTimeToUnixSeconds(LocalDate) * 1000;
}

std::int64_t PriceMomentMs(const TTradeData& Entry) {
    // CEX entries carry the exchange's UTC time as their date.
    if (Entry.Exchange == QStringLiteral("CEX"))
        return DateTimeToUnixSeconds(Entry.Date) * 1000;
    return PriceMomentMs(Entry.Date);
}

QString NoPriceNote(const QString& Sym, std::int64_t MomentMs) {
    const QDate Day = QDate(1970, 1, 1).addDays(THistoPriceStore::UtcDay(MomentMs / 1000));
    return QStringLiteral("no price for %1 on %2").arg(Sym, Day.toString(Qt::ISODate));
}

namespace {

const QString NoPurchaseNote = QStringLiteral("no known purchase");

bool Positive(TExtended Qty) {
    return Qty > 0 && std::isfinite(Qty);
}

// The asset whose historical price values the entry, or none when the entry needs no look-up.
const QString* FiatPriceSymbol(const TTradeData& E) {
    if (E.PriceFIAT > 0 || (E.IsDeposit && E.Price > 0))
        return nullptr;
    return E.IsDeposit ? &E.SymbolLeft : &E.SymbolRight;
}

// The coin of a trade's fee whose price must be asked for: neither money nor a coin the trade itself
// prices (what a buy acquires, what a sale gives away or receives).
const QString* FeeLookupSymbol(const TTradeData& E, const QString& Fiat) {
    if (E.IsDeposit || E.IsWithdrawal || E.CommissionSymbol.isEmpty() || !Positive(E.CommissionQty))
        return nullptr;
    const QString& S = E.CommissionSymbol;
    if (S == Fiat || (E.IsBuyer && S == E.SymbolLeft) ||
        (!E.IsBuyer && (S == E.SymbolRight || S == E.SymbolLeft)))
        return nullptr;
    return &S;
}

// A deposit that ends a transfer acquires nothing and needs no price.
bool IsTransferIn(const TTradeData& E, const TTransfers& Transfers, int Index) {
    return E.IsDeposit && Transfers.PartnerOf(Index) >= 0;
}

void AddNote(QString& Notes, const QString& Note) {
    if (Note.isEmpty() || Notes.contains(Note))
        return;
    if (!Notes.isEmpty())
        Notes += QStringLiteral(", ");
    Notes += Note;
}

} // namespace

struct TGainsEngine::TEntryRows {
    TExtended Gain = 0;
    QString Notes;
};

TGainsEngine::TGainsEngine(TLedger& Ledger, TPriceSource& Prices, TReportSink& Sink,
                           const TReportParams& Params, TRESTConnection* Connection)
    : fLedger(Ledger), fPrices(Prices),
      fOwnConnection(Connection ? nullptr : std::make_unique<TRESTConnection>()),
      fConnection(Connection ? *Connection : *fOwnConnection), fSink(Sink), fParams(Params),
      fFiat(FIATCurrency()) {}

TExtended TGainsEngine::HistoPrice(const QString& Sym, std::int64_t MomentMs, QString* Note) {
    // Money is worth itself: a trade for the FIAT currency needs no price service.
    if (Sym == fFiat)
        return 1;
    const std::int64_t Seconds = MomentMs / 1000;
    const TPriceAnswer A = fPrices.MomentPrice(fConnection, Sym, fFiat, Seconds);
    const TExtended Price = A.Ok() ? A.PriceIn(fFiat) : TExtended(0);
    if (Price <= 0) {
        ++fFailedLookups;
        fMissing.Add(Sym, THistoPriceStore::UtcDay(Seconds), A.Cause);
        if (fAt)
            fMissingAt.try_emplace({THistoPriceStore::UtcDay(Seconds), Sym},
                                   TMissingPriceAt{Sym, MomentMs, fAt->ID, fAt->Date, fAt->Exchange});
        if (Note)
            *Note = NoPriceNote(Sym, MomentMs);
    }
    return Price;
}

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
        if (Params.DateTo > 0 && std::floor(E.Date) > LastDay)
            break;
        if (IsTransferIn(E, Transfers, Index))
            continue;
        if (const QString* Sym = FiatPriceSymbol(E); Sym && *Sym != Fiat)
            Fn(*Sym, PriceMomentMs(E));
        // A fee's value is part of a lot's cost, also before the period.
        if (const QString* Sym = FeeLookupSymbol(E, Fiat))
            Fn(*Sym, PriceMomentMs(E));
        // A sale's proceeds come from its own price; only a buy values what it gave away, in the period.
        if (E.Date >= Params.DateFrom && E.IsBuyer && !E.IsDeposit && E.SymbolRight != Fiat)
            Fn(E.SymbolRight, PriceMomentMs(E));
    }
}

QString TGainsEngine::PoolOf(const TTradeData& Entry) const {
    return fParams.Lots == lpExchange ? Entry.Exchange : QString();
}

TExtended TGainsEngine::FeeValue(const TTradeData& E, QString& Note) {
    if (E.CommissionSymbol.isEmpty() || !Positive(E.CommissionQty))
        return 0;
    const QString& S = E.CommissionSymbol;
    TExtended Unit = 0;
    if (S == fFiat)
        Unit = 1;
    else if (const QString* Sym = FeeLookupSymbol(E, fFiat))
        Unit = HistoPrice(*Sym, PriceMomentMs(E), &Note);
    else if (E.IsBuyer)
        Unit = E.PriceFIAT; // the coin bought
    else
        Unit = S == E.SymbolRight ? E.PriceFIAT : E.Price * E.PriceFIAT; // received, or sold
    if (!(Unit > 0) && Note.isEmpty())
        Note = NoPriceNote(S, PriceMomentMs(E));
    return E.CommissionQty * Unit;
}

void TGainsEngine::Shortfall(const TTradeData& E, const QString& Sym, TExtended Qty, bool Sale,
                             bool InPeriod) {
    if (InPeriod && Qty > 0)
        fShortfalls.push_back({Sym, Qty, E.Date, E.Exchange, Sale, E.ID});
}

void TGainsEngine::Dispose(const TTradeData& E, const QString& Sym, const QString& Pool, TExtended Qty,
                           TExtended UnitProceeds, TExtended Fee, const QString& Note, bool IsFee,
                           bool InPeriod, TEntryRows& Rows) {
    TSlices Slices;
    const TExtended Short = fBook->Take(Sym, Pool, Qty, InPeriod ? &Slices : nullptr);
    Shortfall(E, Sym, Short, !IsFee, InPeriod);
    if (!InPeriod)
        return;
    if (Short > 0)
        Slices.push_back({Short, 0, 0, NoPurchaseNote});
    for (const TSlice& S : Slices) {
        TGainRow R;
        R.Entry = &E;
        R.Sym = Sym;
        R.Qty = S.Qty;
        R.Acquired = S.Acquired;
        R.NoPurchase = &S == &Slices.back() && Short > 0;
        R.Sold = E.Date;
        R.Cost = S.Cost;
        R.Proceeds = S.Qty * UnitProceeds;
        // The sale's fee, each slice its share.
        if (Fee != 0)
            R.Proceeds -= Fee * (S.Qty / Qty);
        R.Gain = R.Proceeds - R.Cost;
        R.LongTerm = !R.NoPurchase && HeldLongerThan(S.Acquired, E.Date, fParams.TaxFreeMonths);
        R.Taxable = R.LongTerm ? 0 : R.Gain;
        R.Fee = IsFee;
        R.Pool = Pool;
        AddNote(R.Note, Note);
        AddNote(R.Note, S.Note);
        Rows.Gain += R.Gain;
        AddNote(Rows.Notes, R.Note);
        fSink.GainRow(R);
    }
}

void TGainsEngine::Process(TTradeData& E, int Index, bool InPeriod) {
    const int Partner = fTransfers->PartnerOf(Index);
    if (E.IsDeposit && Partner >= 0)
        return; // its lots came with the withdrawal, or never left
    fAt = &E;
    FillPriceFIAT(E);
    const QString Pool = PoolOf(E);
    const std::int64_t Moment = PriceMomentMs(E);
    if (E.IsDeposit) {
        const QString Note = E.PriceFIAT > 0 ? QString() : NoPriceNote(E.SymbolLeft, Moment);
        if (E.SymbolLeft != fFiat)
            fBook->Add(E.SymbolLeft, Pool, {E.Qty, E.PriceFIAT, E.Date, Index, Note});
        if (InPeriod && !fParams.Income.empty())
            if (const auto Mark = fParams.Income.find(E.ID);
                Mark != fParams.Income.end() && Mark->second != TIncomeKind::None)
                fSink.IncomeRow(E, Mark->second, E.Qty * E.PriceFIAT);
        return;
    }
    const bool HasFeeCoins =
        !E.CommissionSymbol.isEmpty() && E.CommissionSymbol != fFiat && Positive(E.CommissionQty);
    if (E.IsWithdrawal) {
        if (InPeriod && Partner >= 0)
            ++fTransfersUsed;
        if (HasFeeCoins)
            Shortfall(E, E.CommissionSymbol, fBook->Take(E.CommissionSymbol, Pool, E.CommissionQty, nullptr),
                      false, InPeriod);
        if (E.SymbolLeft == fFiat)
            return;
        TExtended Out = E.Qty;
        if (Partner >= 0) {
            // The coins stay the user's: on their new exchange's lots, or on the one pool's. Only what the
            // deposit lacks (the network fee) leaves them.
            const TTradeData& Deposit = *fLedger.TradesList[Partner];
            if (fParams.Lots == lpExchange)
                fBook->Move(E.SymbolLeft, Pool, PoolOf(Deposit), std::min(Deposit.Qty, E.Qty));
            Out = std::max<TExtended>(0, E.Qty - Deposit.Qty);
        }
        Shortfall(E, E.SymbolLeft, fBook->Take(E.SymbolLeft, Pool, Out, nullptr), false, InPeriod);
        return;
    }
    TEntryRows Rows;
    QString FeeNote;
    const TExtended Fee = FeeValue(E, FeeNote);
    const bool Buy = E.IsBuyer;
    // The acquisition first: a fee in the coin acquired may come out of this very lot.
    if (Buy && E.SymbolLeft != fFiat) {
        QString Note = E.PriceFIAT > 0 ? QString() : NoPriceNote(E.SymbolRight, Moment);
        AddNote(Note, FeeNote);
        // A buy's fee is part of what the coins cost.
        const TExtended Unit = Fee != 0 && Positive(E.Qty) ? E.PriceFIAT + Fee / E.Qty : E.PriceFIAT;
        fBook->Add(E.SymbolLeft, Pool, {E.Qty, Unit, E.Date, Index, Note});
    } else if (!Buy && E.Price > 0 && E.SymbolRight != fFiat) {
        fBook->Add(E.SymbolRight, Pool,
                   {E.Qty * E.Price, E.PriceFIAT, E.Date, Index,
                    E.PriceFIAT > 0 ? QString() : NoPriceNote(E.SymbolRight, Moment)});
    }
    // Coins paid as a fee are given away at their value: a disposal of their own.
    if (HasFeeCoins) {
        const TExtended Unit = Fee / E.CommissionQty;
        Dispose(E, E.CommissionSymbol, Pool, E.CommissionQty, Unit, 0, FeeNote, true, InPeriod, Rows);
    }
    const QString& Sym = Buy ? E.SymbolRight : E.SymbolLeft;
    if (Sym != fFiat && !Sym.isEmpty()) {
        const TExtended Qty = Buy ? E.Qty * E.Price : E.Qty;
        QString Note;
        TExtended Unit = 0;
        if (Buy) {
            // What a buy gave away, at its price then; only rows inside the period need it.
            if (InPeriod)
                Unit = HistoPrice(Sym, Moment, &Note);
        } else {
            // A sale brings in what it received, as the per-trade layout counts it, less its fee.
            Unit = E.Price * E.PriceFIAT;
            if (!(E.PriceFIAT > 0))
                Note = NoPriceNote(E.SymbolRight, Moment);
            AddNote(Note, FeeNote);
        }
        Dispose(E, Sym, Pool, Qty, Unit, Buy ? 0 : Fee, Note, false, InPeriod, Rows);
    }
    if (InPeriod) {
        if (!(E.PriceFIAT > 0))
            AddNote(Rows.Notes, NoPriceNote(*FiatPriceSymbol(E), Moment));
        fSink.TradeRow(E, (Buy ? E.Qty : E.Qty * E.Price) * E.PriceFIAT, Rows.Gain, Rows.Notes);
    }
}

std::vector<TMissingPriceAt> TGainsEngine::MissingPricesAt() const {
    std::vector<TMissingPriceAt> Out;
    for (const auto& Item : fMissingAt)
        Out.push_back(Item.second);
    return Out;
}

void TGainsEngine::Run() {
    fBook = std::make_unique<TLotBook>(fParams.Order, UseLedgerScan);
    fTransfers = ReportTransfers(fLedger, fParams);
    fTransfersUsed = 0;
    fShortfalls.clear();
    fMissingAt.clear();
    QElapsedTimer SincePump;
    SincePump.start();
    const TTradeList& List = fLedger.TradesList;
    const double LastDay = std::floor(fParams.DateTo);
    for (int Index = 0; Index < List.Count(); ++Index) {
        if (Cancel && Cancel->load())
            return;
        TTradeData& Entry = *List[Index];
        if (fParams.DateTo > 0 && std::floor(Entry.Date) > LastDay)
            break;
        if (Pump && SincePump.elapsed() >= 10) {
            Pump();
            SincePump.restart();
        }
        // Everything before the period uses up its lots exactly as in the report of all years.
        Process(Entry, Index, Entry.Date >= fParams.DateFrom);
    }
}
