#pragma once

#include "core/IncomeKind.h"
#include "core/TradeData.h"
#include "import/exports/ExportCells.h"
#include "util/CsvReader.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Whether a header cell is the header named: the same without case, or for "* Rest" a word before
// Rest ("EUR Spot Price at Transaction" for "* Spot Price at Transaction").
bool HeaderMatches(const QString& Cell, const QString& Header);

// One data row of an export, its cells found by their header names (compared without case; "* Rest"
// as HeaderMatches says).
class TExportRow {
  public:
    // Columns: the header's cells, in file order.
    TExportRow(const std::vector<QString>& Cells, const QStringList& Columns,
               TDateOrder DateOrder = TDateOrder::Undecided)
        : fCells(Cells), fColumns(Columns), fDateOrder(DateOrder) {}
    // The cell under that header, trimmed; empty when the file has no such column.
    QString Cell(const char* Header) const;
    // A date cell whose order the file leaves open, written year first as the file's order reads it.
    QString Date(const char* Header) const { return InDateOrder(Cell(Header), fDateOrder); }
    bool Has(const char* Header) const;
    // The word before the rest of a header named "* Rest" ("eur" for "EUR Fees"); empty when none.
    QString HeaderPrefix(const char* Header) const;
    // The first header that starts with Prefix ("filled time" for "Filled Time(UTC+08:00)"), lowered;
    // empty when none does.
    QString HeaderStartingWith(const char* Prefix) const;
    QString Cell(const QString& Header) const;

  private:
    const std::vector<QString>& fCells;
    int Column(const char* Header) const;
    const QStringList& fColumns;
    TDateOrder fDateOrder;
};

// Part of a transaction that an export writes over several rows: a trade as the coin that left and
// the coin that came in, each on its own row with the same moment or reference. The rows of one Key
// are put together once the whole file is read.
struct TExportLeg {
    QString Key;
    QString Coin;
    TExtended Change = 0; // what came in (above 0) or left (below 0), before Fee
    TExtended Fee = 0;    // paid in Coin on top of Change
    bool IsFee = false;   // the row is a fee only: Change is what it took
    QString Time;         // the time cell, UTC
    QString Id;
    int Row = 0; // set by the reader
};

// What one row makes: entries, a leg, or the reason it makes none.
struct TExportEntries {
    std::vector<std::unique_ptr<TTradeData>> Entries;
    QString Problem;
    QString LeftAlone; // set instead: what the row is, which another export holds as entries
    std::optional<TExportLeg> Leg;
    TIncomeKind Income = TIncomeKind::None; // the entries are income of this kind
};

// One exchange's export file: recognised by its header, converted row by row. Adding an exchange is
// adding one of these.
struct TExportFormat {
    QString Name;       // "Kraken trades export"
    QString Exchange;   // the entries' exchange
    QString Things;     // what its rows are, for "412 trades"
    QStringList Header; // the header cells that identify it (all present; others may be too)
    std::function<TExportEntries(const TExportRow&)> Convert;
    // The column whose dates the user may have had written day first ("15-06-21") or year first;
    // nothing when the format's dates read one way.
    const char* EitherDateOrder = nullptr;
    // No date of the exchange's is older than this.
    QDate Opened{2009, 1, 3};
};

// The legs of one Key as one trade of two coins: the coin that came in against the coin that left,
// the more money-like of the two as the quote (EUR, USD, stablecoins, then BTC, ETH, BNB); fees
// in one coin. Anything else is a problem naming the coins.
TExportEntries TradeFromLegs(const QString& Exchange, const std::vector<TExportLeg>& Legs);

TExportEntries OneEntry(std::unique_ptr<TTradeData> Entry);
// A deposit the export calls income: its kind by the export's own words (staking, interest, mining,
// airdrop or distribution, referral, any other reward), and the words as the entry's comment.
TExportEntries IncomeEntry(std::unique_ptr<TTradeData> Deposit, const QString& Words);
TExportEntries NoEntry(const QString& Problem);
TExportEntries LeaveAlone(const QString& Why);
TExportEntries OneLeg(TExportLeg Leg);

// A new entry of Format's exchange, dated by Cell (UTC, or OffsetMinutes east of it); a problem text
// when the time is unreadable.
std::unique_ptr<TTradeData> NewExportEntry(const QString& Exchange, const QString& TimeCell, QString& Problem,
                                           int OffsetMinutes = 0);
// E as a deposit (In) or withdrawal of Qty Coin.
std::unique_ptr<TTradeData> ExportMovement(std::unique_ptr<TTradeData> E, const QString& Coin, TExtended Qty,
                                           bool In);
// Reads the quantity (above 0), the price (0 or more) and, when Fee is given, the fee (an empty cell
// is 0) of E from the cells under those headers; false with a problem naming the first bad cell.
bool ReadQtyPriceFee(const TExportRow& R, const char* Qty, const char* Price, const char* Fee, TTradeData& E,
                     QString& Problem);
// Whether Text (lowered) holds one of Words.
bool ContainsAnyOf(const QString& Text, std::initializer_list<const char*> Words);
// "quantity not a number ("abc")" and the like, as the hand-assigned import says it.
QString CellProblem(const char* What, const QString& Cell);

// The formats, one per file under exports/.
TExportFormat BinanceTradeHistory();
TExportFormat BinanceTradeHistoryWithAssets();
TExportFormat KrakenTrades();
TExportFormat KrakenLedgers();
TExportFormat BittrexOrderHistory();
TExportFormat BittrexOrderHistoryV3();
TExportFormat BinanceTransactionHistory();
TExportFormat CoinbaseTransactions();
TExportFormat CoinbaseTransactionsWithIds();
TExportFormat CoinbaseTransactionsFees();
TExportFormat CoinbaseTransactionsInCurrency();
TExportFormat BitfinexTrades();
TExportFormat PoloniexTradeHistory();
TExportFormat KuCoinTradeHistory();
TExportFormat KuCoinFilledOrders();
TExportFormat BitstampTransactions();
TExportFormat BitstampTransactionsWithCurrencies();
TExportFormat BittrexDeposits();
TExportFormat BittrexWithdrawals();
