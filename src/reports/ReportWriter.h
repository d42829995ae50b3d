#pragma once

#include "market/MissingPrices.h"
#include "reports/GainsEngine.h"
#include "reports/YearSummary.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

class TPriceService;
class TReportResult;
#include "net/RESTConnection.h"

// "dd.mm.yyyy" and the locale's long time (no zone name).
QString FormatReportDate(TDateTime Value);

// The locale's forms for a whole report, worked out once: dates as FormatReportDate gives them, and
// numbers as FormatFixed gives them. The texts of days and of times of day are kept, since a report
// writes the same few thousand days over and over.
class TReportFormat {
  public:
    TReportFormat();
    void AppendDate(QString& Out, TDateTime Value);
    QString Date(TDateTime Value);
    void AppendFixed(QString& Out, TExtended Value, int Decimals) const;

  private:
    QLocale fLocale;
    QString fTimeFormat;
    QString fDecimalPoint;
    std::unordered_map<qint64, QString> fDays;
    std::vector<QString> fSeconds; // by second of the day; unused when the format shows milliseconds
};

// One gains-per-trade line, each field followed by ";", then the note of what its figures lack.
void AppendTradeRow(QString& Out, const TTradeData& Entry, TExtended Proceeds, TExtended Gain,
                    const QString& Note, TReportFormat& Format);

// Collects the CSV text of a report: the header of its mode, then one line per row, CR LF line ends.
// Every data row ends with ";" and then what its figures lack ("no known purchase"), if anything.
class TCsvReportWriter : public TReportSink {
  public:
    explicit TCsvReportWriter(const TReportParams& Params);
    void GainRow(const TGainRow& Row) override;
    void TradeRow(const TTradeData& Entry, TExtended Proceeds, TExtended Gain, const QString& Note) override;
    void IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) override;
    // After the pass: the yearly summary's rows.
    void Finish();
    const QByteArray& Text() const { return fText; }
    int Rows() const { return fRows; }

  private:
    void EndLine();
    int fMode;
    TYearSummary fSummary;
    TReportFormat fFormat;
    QString fLine;
    QByteArray fText;
    int fRows = 0;
};

// The items of the time-frame selector: the three years before today's, "All", "Custom".
QStringList ReportTimeFrameItems(const QDate& Today);
// The dates of a time-frame item; 0 and 0 for the whole ledger.
void ReportTimeFrame(int Item, const QDate& Today, TDateTime CustomFrom, TDateTime CustomTo, TDateTime& From,
                     TDateTime& To);

struct TReportSummary {
    bool Written = false;
    int Rows = 0;
    int FailedLookups = 0;
    int PrefetchedDays = 0;                      // daily closes the store lacked before the pass
    int PrefetchRequests = 0;                    // series requests made for them
    int Transfers = 0;                           // moves between own exchanges the report kept at cost
    TMissingPrices Missing;                      // prices that could not be had: their rows show 0.00
    std::vector<TShortfall> Shortfalls;          // disposals beyond the known purchases, counted at cost 0
    std::shared_ptr<const TReportResult> Result; // what the page shows
    // Whether everything could be computed: no price missing, no purchase unknown.
    bool Complete() const { return Missing.Empty() && Shortfalls.empty(); }
    // What could not be computed, in words: the missing prices, then the unknown purchases.
    QString Warnings() const;
};

// "17 transfers between own exchanges kept at cost"
QString TransfersUsedText(int Count);

// Runs a report pass over the ledger, after fetching the daily closes it needs into the price store when
// the price service has one (Status shows the progress), and writes the CSV file, replacing it whole only
// when every line could be written. Nothing is written when the file name has no name part or its folder
// cannot be made; throws std::runtime_error with the system's text when the file cannot be written.
TReportSummary GenerateReport(TLedger& Ledger, TPriceService& Prices, const QString& FileName,
                              const TReportParams& Params, const std::function<void()>& Pump,
                              const TCancelFlag& Cancel = {},
                              const std::function<void(const QString&)>& Status = {});
