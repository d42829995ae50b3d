#pragma once

#include "core/Ledger.h"
#include "market/MissingPrices.h"
#include "market/PriceSource.h"
#include "reports/Transfers.h"

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// One matched slice: a quantity of the disposed asset taken from one lot, the lot's date and its
// FIAT cost basis.
struct TCalcInfo {
    TExtended Qty = 0;
    TDateTime Date = 0;
    TExtended FiatValue = 0;
};
using TCalcResults = std::vector<TCalcInfo>;

enum TMatchOrder { moFIFO = 0, moLIFO = 1, moHIFO = 2 };

struct TReportParams {
    int Mode = 0;  // 0 capital gains, 1 gains per trade
    int Order = 0; // a TMatchOrder
    int TaxFreeMonths = 12;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0; // 0: no end
    // Moves between the user's own exchanges keep their lots; off, a withdrawal leaves the user's
    // hands and a deposit is a new acquisition.
    bool Transfers = true;
    TTransferChoices Choices;
    // The transfers already found for this ledger and these choices; when empty, each use finds them.
    std::shared_ptr<const TTransfers> Found;
};

// The transfers a report with these parameters uses: Params.Found, else found now (none when off).
std::shared_ptr<const TTransfers> ReportTransfers(const TLedger& Ledger, const TReportParams& Params);

// What a report pass yields.
class TReportSink {
  public:
    virtual ~TReportSink() = default;
    // One slice of a sale (mode 0).
    virtual void GainRow(const QString& Sym, const TCalcInfo& Slice, TDateTime SaleDate, TExtended Cost,
                         TExtended Proceeds, TExtended Gain, TExtended Taxable) {}
    // One trade (mode 1); Cost -1: the lots did not cover it.
    virtual void TradeRow(const TTradeData& Entry, TExtended Cost, TExtended Proceeds) {}
};

// The entry's moment in UTC as whole seconds, in milliseconds: what a historical price is asked for.
std::int64_t PriceMomentMs(const TTradeData& Entry);
std::int64_t PriceMomentMs(TDateTime LocalDate);

// Calls Fn for every historical price a report pass with these parameters may ask for, in the order
// of the pass: a few more than it does ask for (a sale whose lots fall short asks for none).
void ForEachPriceLookup(const TLedger& Ledger, const TReportParams& Params,
                        const std::function<void(const QString& Sym, std::int64_t MomentMs)>& Fn);

// Matches every disposal in date order against earlier acquisitions, FIFO, LIFO or HIFO (the dearest
// lot first), and values the slices of each sale. The lots are the ledger entries themselves (their
// Ammount); per-asset lists of them (a heap for HIFO) keep each match near the lots it can use instead
// of walking the ledger. A withdrawal paired with a deposit on another exchange disposes only of what
// the deposit lacks (the network fee), and the deposit acquires nothing: the coins keep their lots.
class TGainsEngine {
  public:
    // Historical prices are the FIAT prices of moments from Prices, asked on Connection (null: one of
    // the engine's own).
    TGainsEngine(TLedger& Ledger, TPriceSource& Prices, TReportSink& Sink, const TReportParams& Params,
                 TRESTConnection* Connection = nullptr);

    // Let the window breathe between entries.
    std::function<void()> Pump;
    // Set from anywhere to end the pass at the next entry.
    const std::atomic<bool>* Cancel = nullptr;
    // The plain walk over the ledger for every disposal: slow, kept to check the lot lists against.
    bool UseLedgerScan = false;

    void Run();

    // Exposed for tests: the parts of one pass.
    void FillPriceFIAT(TTradeData& Entry);
    TExtended MatchLots(int Order, int StartIndex, TCalcResults& Results, const QString& Sym, TExtended Qty,
                        const TTradeData* SaleEntry);
    TExtended CalcEntryCost(TTradeData& Entry, int Index);

    // Transfers the pass reached inside the time frame.
    int TransfersUsed() const { return fTransfersUsed; }
    // Look-ups that gave no price, and the prices they asked for with why: their rows show 0.00.
    int FailedLookups() const { return fFailedLookups; }
    const TMissingPrices& Missing() const { return fMissing; }

  private:
    struct TLot {
        TTradeData* Entry;
        int Index;
        TExtended CostPerUnit; // HIFO's key
    };
    struct TLots {
        std::vector<TLot> Items; // HIFO: a heap, dearest on top
        size_t Head = 0;         // FIFO: lots before it are used up
    };
    void AddLot(TTradeData& Entry, int Index);
    TExtended MatchScan(int Order, int StartIndex, TCalcResults& Results, const QString& Sym, TExtended Qty,
                        const TTradeData* SaleEntry);
    TExtended MatchLists(int Order, TCalcResults& Results, const QString& Sym, TExtended Qty);
    void GainsOfSale(const QString& Sym, const TCalcResults& Results, const TTradeData& Sale);
    // The FIAT price of one unit of Sym at the moment; 0, counted as missing, when none could be had.
    TExtended HistoPrice(const QString& Sym, std::int64_t MomentMs);
    // What a withdrawal gives away: all of it, or only what its paired deposit lacks.
    TExtended WithdrawnQty(const TTradeData& Entry, int Index) const;

    TLedger& fLedger;
    TPriceSource& fPrices;
    std::unique_ptr<TRESTConnection> fOwnConnection;
    TRESTConnection& fConnection;
    TReportSink& fSink;
    TReportParams fParams;
    QString fFiat;
    std::unordered_map<QString, TLots, TTextHash> fLots;
    std::shared_ptr<const TTransfers> fTransfers;
    int fTransfersUsed = 0;
    int fFailedLookups = 0;
    TMissingPrices fMissing;
};
