#pragma once

#include "core/TradeData.h"
#include "import/CsvReader.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// One data row of an export, its cells found by their header names (compared without case).
class TExportRow {
  public:
    // Columns: the header's cells, in file order.
    TExportRow(const std::vector<QString>& Cells, const QStringList& Columns)
        : fCells(Cells), fColumns(Columns) {}
    // The cell under that header, trimmed; empty when the file has no such column.
    QString Cell(const char* Header) const;
    bool Has(const char* Header) const;

  private:
    const std::vector<QString>& fCells;
    int Column(const char* Header) const;
    const QStringList& fColumns;
};

// What one row makes: entries, or the reason it makes none.
struct TExportEntries {
    std::vector<std::unique_ptr<TTradeData>> Entries;
    QString Problem;
    QString LeftAlone; // set instead: what the row is, which another export holds as entries
};

// One exchange's export file: recognised by its header, converted row by row. Adding an exchange is
// adding one of these.
struct TExportFormat {
    QString Name;       // "Kraken trades export"
    QString Exchange;   // the entries' exchange
    QString Things;     // what its rows are, for "412 trades"
    QStringList Header; // the header cells that identify it (all present; others may be too)
    std::function<TExportEntries(const TExportRow&)> Convert;
};

TExportEntries OneEntry(std::unique_ptr<TTradeData> Entry);
TExportEntries NoEntry(const QString& Problem);
TExportEntries LeaveAlone(const QString& Why);

// A new entry of Format's exchange, dated by Cell (UTC); a problem text when the time is unreadable.
std::unique_ptr<TTradeData> NewExportEntry(const QString& Exchange, const QString& TimeCell,
                                           QString& Problem);
// "quantity not a number ("abc")" and the like, as the hand-assigned import says it.
QString CellProblem(const char* What, const QString& Cell);

// The formats, one per file under exports/.
TExportFormat BinanceTradeHistory();
TExportFormat BinanceTradeHistoryWithAssets();
TExportFormat KrakenTrades();
TExportFormat KrakenLedgers();
TExportFormat BittrexOrderHistory();
TExportFormat BittrexOrderHistoryV3();
