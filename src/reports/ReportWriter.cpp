#include "reports/ReportWriter.h"

#include "market/PriceService.h"
#include "net/RESTConnection.h"
#include "reports/ReportPrices.h"
#include "reports/ReportResult.h"
#include "reports/ShortfallText.h"
#include "util/FileIO.h"
#include "util/LocaleFormats.h"
#include "util/NumberFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <stdexcept>

TReportFormat::TReportFormat() : fTimeFormat(LongTimeFormat()), fDecimalPoint(fLocale.decimalPoint()) {
    if (!fTimeFormat.contains(u'z'))
        fSeconds.resize(86400);
}

void TReportFormat::AppendDate(QString& Out, TDateTime Value) {
    QDate Date;
    QTime Time;
    DecodeDateTime(Value, Date, Time);
    QString& Day = fDays[Date.toJulianDay()];
    if (Day.isNull())
        Day = Date.toString(QStringLiteral("dd.MM.yyyy"));
    Out += Day;
    Out += u' ';
    if (fSeconds.empty()) {
        Out += fLocale.toString(Time, fTimeFormat);
        return;
    }
    QString& Text = fSeconds[static_cast<size_t>(Time.msecsSinceStartOfDay() / 1000)];
    if (Text.isNull())
        Text = fLocale.toString(Time, fTimeFormat);
    Out += Text;
}

QString TReportFormat::Date(TDateTime Value) {
    QString Text;
    AppendDate(Text, Value);
    return Text;
}

void TReportFormat::AppendFixed(QString& Out, TExtended Value, int Decimals) const {
    ::AppendFixed(Out, Value, Decimals, fDecimalPoint);
}

QString FormatReportDate(TDateTime Value) {
    return TReportFormat().Date(Value);
}

void AppendTradeRow(QString& S, const TTradeData& E, TExtended Proceeds, TExtended Gain, const QString& Note,
                    TReportFormat& F) {
    F.AppendDate(S, E.Date);
    S += u';';
    S += E.IsBuyer ? QStringLiteral("Buy;") : QStringLiteral("Sell;");
    S += E.SymbolLeft + QStringLiteral(" / ") + E.SymbolRight + u';';
    F.AppendFixed(S, E.Qty, 8);
    S += u';';
    F.AppendFixed(S, E.Price, 8);
    S += u';';
    F.AppendFixed(S, E.CommissionQty, 8);
    S += u' ' + E.CommissionSymbol + u';';
    if (E.PriceFIAT > 0) {
        F.AppendFixed(S, Proceeds, 2);
        S += u';';
        F.AppendFixed(S, Gain, 2);
        S += u';';
    } else {
        S += QStringLiteral("0;0;");
    }
    S += Note;
}

TCsvReportWriter::TCsvReportWriter(const TReportParams& Params) : fMode(Params.Mode), fSummary(Params) {
    switch (fMode) {
    case rmGains:
        fText.append("Asset;Date Acquired;Date Sold;Cost;Sale Proceeds;Gains;Taxable gains\r\n");
        break;
    case rmTrades:
        fText.append("Date;Action;Asset;Qantity;Price;Fee;Proceeds;Gains\r\n");
        break;
    default:
        fText.append("Year;Disposals;Proceeds;Cost;Gains;Losses;Net;Short-term net;Long-term net;Taxable;"
                     "Income;Without known purchase\r\n");
    }
}

// The line built in fLine goes to the text; fLine keeps its buffer from row to row.
void TCsvReportWriter::EndLine() {
    fText.append(fLine.toUtf8());
    fText.append("\r\n");
    fLine.clear();
    ++fRows;
}

void TCsvReportWriter::GainRow(const TGainRow& R) {
    if (fMode == rmSummary)
        fSummary.GainRow(R);
    if (fMode != rmGains)
        return;
    fFormat.AppendFixed(fLine, R.Qty, 8);
    fLine += u' ';
    fLine += R.Sym;
    fLine += u';';
    // Beyond the known purchases: no acquisition to date.
    if (!R.NoPurchase)
        fFormat.AppendDate(fLine, R.Acquired);
    fLine += u';';
    fFormat.AppendDate(fLine, R.Sold);
    for (const TExtended V : {R.Cost, R.Proceeds, R.Gain, R.Taxable}) {
        fLine += u';';
        fFormat.AppendFixed(fLine, V, 2);
    }
    fLine += u';';
    fLine += R.Note;
    EndLine();
}

void TCsvReportWriter::TradeRow(const TTradeData& Entry, TExtended Proceeds, TExtended Gain,
                                const QString& Note) {
    if (fMode != rmTrades)
        return;
    AppendTradeRow(fLine, Entry, Proceeds, Gain, Note, fFormat);
    EndLine();
}

void TCsvReportWriter::IncomeRow(const TTradeData& Entry, TIncomeKind Kind, TExtended Value) {
    if (fMode == rmSummary)
        fSummary.IncomeRow(Entry, Kind, Value);
}

void TCsvReportWriter::Finish() {
    if (fMode != rmSummary)
        return;
    for (const TYearFigures& Y : fSummary.Years()) {
        fLine += QString::number(Y.Year) + u';' + QString::number(Y.Disposals);
        for (const TExtended V : {Y.Proceeds, Y.Cost, Y.Gains, Y.Losses, Y.Net, Y.ShortTermNet, Y.LongTermNet,
                                  Y.Taxable, Y.Income, Y.WithoutKnownPurchase}) {
            fLine += u';';
            fFormat.AppendFixed(fLine, V, 2);
        }
        fLine += u';';
        EndLine();
    }
}

QStringList ReportTimeFrameItems(const QDate& Today) {
    QStringList Items;
    for (int Back = 12; Back <= 36; Back += 12)
        Items << QString::number(Today.addMonths(-Back).year());
    Items << QStringLiteral("All") << QStringLiteral("Custom");
    return Items;
}

void ReportTimeFrame(int Item, const QDate& Today, TDateTime CustomFrom, TDateTime CustomTo, TDateTime& From,
                     TDateTime& To) {
    if (Item >= 0 && Item <= 2) {
        const int Year = Today.year() - 1 - Item;
        From = EncodeDateTime(QDate(Year, 1, 1));
        To = EncodeDateTime(QDate(Year, 12, 31));
    } else if (Item == 3) {
        From = 0;
        To = 0;
    } else {
        From = CustomFrom;
        To = CustomTo;
    }
}

TReportSummary GenerateReport(TLedger& Ledger, TPriceService& Prices, const QString& FileName,
                              const TReportParams& Params, const std::function<void()>& Pump,
                              const TCancelFlag& Cancel, const std::function<void(const QString&)>& Status) {
    const QFileInfo Info(FileName);
    if (Info.fileName().isEmpty())
        return {};
    QDir().mkpath(Info.absolutePath());
    if (!QDir(Info.absolutePath()).exists())
        return {};
    Prices.HistoFiatValues.Ensure();
    Prices.LastHistoCheck = 0;
    TRESTConnection Connection(Cancel);
    TCsvReportWriter Writer(Params);
    const auto Result = std::make_shared<TReportResult>(Params);
    TPrefetchSummary Prefetch;
    int Transfers = 0;
    int FailedLookups = 0;
    TMissingPrices Missing;
    std::vector<TShortfall> Shortfalls;
    {
        // Nothing may change the ledger while the pass walks it and lets the event loop run.
        TLedger::TBusyScope Busy(Ledger);
        // The ledger stands still from here: the prefetch and the pass share one search for transfers.
        TReportParams Report = Params;
        Report.Found = ReportTransfers(Ledger, Params);
        Prefetch = PrefetchReportPrices(Ledger, Prices, Report, Pump, Status, Cancel);
        Prices.PreparePriceRequest(Connection, QStringLiteral("data/pricehistorical"));
        TTeeSink Both{&Writer, Result.get()};
        TGainsEngine Engine(Ledger, Prices, Both, Report, &Connection);
        Engine.Pump = Pump;
        Engine.Cancel = Cancel.get();
        Engine.Run();
        Transfers = Engine.TransfersUsed();
        FailedLookups = Engine.FailedLookups();
        Missing = Engine.Missing();
        Shortfalls = Engine.Shortfalls();
        Result->Shortfalls = Shortfalls;
        Result->MissingPrices = Engine.MissingPricesAt();
    }
    // A pass that was stopped (the window closes) writes no report: its values would be incomplete.
    if (Cancel && Cancel->load())
        return {};
    Writer.Finish();
    Result->Csv = Writer.Text();
    Result->CsvRows = Writer.Rows();
    TSaveOptions Options;
    Options.Permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    const QString Error = SaveToFile(FileName, Writer.Text(), Options);
    if (!Error.isEmpty())
        throw std::runtime_error(Error.toStdString());
    return {true,      Writer.Rows(), FailedLookups, Prefetch.Days, Prefetch.Requests,
            Transfers, Missing,       Shortfalls,    Result};
}

QString TReportSummary::Warnings() const {
    QStringList Parts;
    for (const QString& P : {Missing.Text(), ShortfallText(Shortfalls)})
        if (!P.isEmpty())
            Parts << P;
    return Parts.join(u'\n');
}

QString TransfersUsedText(int Count) {
    return Count == 1 ? QStringLiteral("1 transfer between own exchanges kept at cost")
                      : QStringLiteral("%1 transfers between own exchanges kept at cost").arg(Count);
}
