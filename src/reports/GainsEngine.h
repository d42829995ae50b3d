#pragma once

#include "core/Ledger.h"
#include "market/MissingPrices.h"
#include "market/PriceSource.h"
#include "reports/IncomeMarks.h"
#include "reports/LotBook.h"
#include "reports/Transfers.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

enum TReportMode { rmGains = 0, rmTrades = 1, rmSummary = 2 };
enum TLotPools { lpUniversal = 0, lpExchange = 1 };

struct TReportParams {
    int Mode = rmGains;     // a TReportMode
    int Order = moFIFO;     // a TMatchOrder
    int TaxFreeMonths = 12; // < 0: no tax-free period, every gain is taxable
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0; // 0: no end
    // Moves between the user's own exchanges keep their lots; off, a withdrawal leaves the user's
    // hands and a deposit is a new acquisition.
    bool Transfers = true;
    TTransferChoices Choices;
    // The transfers already found for this ledger and these choices; when empty, each use finds them.
    std::shared_ptr<const TTransfers> Found;
    int Lots = lpUniversal; // a TLotPools
    // The yearly summary's limit: a year whose short-term net is below it owes nothing.
    std::optional<TExtended> ExemptBelow;
    // Deposits the user or an export marked as income, by entry ID.
    TIncomeMarks Income;
};

// The transfers a report with these parameters uses: Params.Found, else found now (none when off).
std::shared_ptr<const TTransfers> ReportTransfers(const TLedger& Ledger, const TReportParams& Params);

// One capital-gains row: a slice of a disposal inside the report's period.
struct TGainRow {
    const TTradeData* Entry = nullptr; // the disposing entry
    QString Sym;
    TExtended Qty = 0;
    TDateTime Acquired = 0;
    TDateTime Sold = 0;
    TExtended Cost = 0;
    TExtended Proceeds = 0; // less the row's share of the sale's fee
    TExtended Gain = 0;
    TExtended Taxable = 0;
    bool LongTerm = false;   // held longer than the tax-free period
    bool Fee = false;        // coins paid as a fee
    QString Pool;            // the exchange whose lots it took; empty for one pool of all
    QString Note;            // what its figures lack, else empty
    bool NoPurchase = false; // beyond the lots: no acquisition date, cost 0, all of it taxable
};

// A disposal the lots did not cover whole: the rest was counted at cost 0.
struct TShortfall {
    QString Sym;
    TExtended Qty = 0;
    TDateTime Date = 0;
    QString Exchange;
    bool Sale = true; // else a withdrawal or a fee
    std::int32_t EntryId = 0;
};

// A price that could not be had, and the first entry that needed it.
struct TMissingPriceAt {
    QString Sym;
    std::int64_t MomentMs = 0;
    std::int32_t EntryId = 0;
    TDateTime Date = 0; // the entry's
    QString Exchange;   // the entry's
};

// What a report pass yields, inside the report's period only.
class TReportSink {
  public:
    virtual ~TReportSink() = default;
    // One slice of a disposal.
    virtual void GainRow(const TGainRow& Row) {}
    // One trade, after its rows: what it acquired, and the sum of its rows' gains.
    virtual void TradeRow(const TTradeData& Entry, TExtended Proceeds, TExtended Gain, const QString& Note) {}
    // A deposit marked as income, valued at receipt.
    virtual void IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) {}
};

// The entry's moment in UTC as whole seconds, in milliseconds: what a historical price is asked for.
std::int64_t PriceMomentMs(const TTradeData& Entry);
std::int64_t PriceMomentMs(TDateTime LocalDate);

// "no price for DOT on 2021-03-04": a row's note for a price that could not be had.
QString NoPriceNote(const QString& Sym, std::int64_t MomentMs);

// Calls Fn for every historical price a report pass with these parameters may ask for, in the order
// of the pass.
void ForEachPriceLookup(const TLedger& Ledger, const TReportParams& Params,
                        const std::function<void(const QString& Sym, std::int64_t MomentMs)>& Fn);

// Walks the whole ledger in date order up to the end of the period and matches every disposal (a sale,
// a fee, a withdrawal) against the lots of its pool, so that a period's rows are those of the report of
// all years. A buy's lot costs what was paid plus its fee; a sale's fee lowers its proceeds; coins paid
// as a fee are a disposal of their own. What the lots cannot cover is reported at cost 0, never
// dropped. A withdrawal paired with a deposit on another exchange moves its lots there (per-exchange
// pools) or keeps them (one pool); only what the deposit lacks leaves them.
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
    // Plain lists searched whole for every lot: slow, kept to check the heaps against.
    bool UseLedgerScan = false;

    void Run();

    // Fills the entry's FIAT price of what it acquires, when it has none yet (exposed for tests).
    void FillPriceFIAT(TTradeData& Entry);

    // Transfers the pass reached inside the time frame.
    int TransfersUsed() const { return fTransfersUsed; }
    // Look-ups that gave no price, and the prices they asked for with why: their rows say so.
    int FailedLookups() const { return fFailedLookups; }
    const TMissingPrices& Missing() const { return fMissing; }
    // Disposals inside the period that the lots did not cover whole.
    const std::vector<TShortfall>& Shortfalls() const { return fShortfalls; }
    // Each price that could not be had (by symbol and UTC day), with the first entry that needed it.
    std::vector<TMissingPriceAt> MissingPricesAt() const;

  private:
    struct TEntryRows; // what one entry yields
    void Process(TTradeData& Entry, int Index, bool InPeriod);
    // The FIAT price of one unit of Sym at the moment; 0, counted as missing, when none could be had.
    TExtended HistoPrice(const QString& Sym, std::int64_t MomentMs, QString* Note = nullptr);
    // The FIAT value of the entry's fee; Note says what it lacks.
    TExtended FeeValue(const TTradeData& Entry, QString& Note);
    // Takes Qty of Sym from the pool: rows for the slices (a sale or a fee), and the rest at cost 0.
    // Each unit brings in UnitProceeds, less its share of Fee.
    void Dispose(const TTradeData& Entry, const QString& Sym, const QString& Pool, TExtended Qty,
                 TExtended UnitProceeds, TExtended Fee, const QString& Note, bool IsFee, bool InPeriod,
                 TEntryRows& Rows);
    void Shortfall(const TTradeData& Entry, const QString& Sym, TExtended Qty, bool Sale, bool InPeriod);
    QString PoolOf(const TTradeData& Entry) const;

    TLedger& fLedger;
    TPriceSource& fPrices;
    std::unique_ptr<TRESTConnection> fOwnConnection;
    TRESTConnection& fConnection;
    TReportSink& fSink;
    TReportParams fParams;
    QString fFiat;
    std::unique_ptr<TLotBook> fBook;
    std::shared_ptr<const TTransfers> fTransfers;
    int fTransfersUsed = 0;
    int fFailedLookups = 0;
    TMissingPrices fMissing;
    std::vector<TShortfall> fShortfalls;
    const TTradeData* fAt = nullptr; // the entry being processed
    std::map<std::pair<std::int64_t, QString>, TMissingPriceAt> fMissingAt;
};
