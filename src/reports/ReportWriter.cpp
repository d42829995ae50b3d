#include "reports/ReportWriter.h"

#include "exchanges/RESTConnection.h"
#include "market/PriceService.h"
#include "reports/ReportPrices.h"
#include "util/FileIO.h"
#include "util/LocaleFormats.h"
#include "util/NumberFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <stdexcept>

QString FormatReportDate(TDateTime Value) {
    QDate Date;
    QTime Time;
    DecodeDateTime(Value, Date, Time);
    return Date.toString(QStringLiteral("dd.MM.yyyy")) + u' ' + QLocale().toString(Time, LongTimeFormat());
}

QString FormatTradeRow(const TTradeData& E, TExtended Cost, TExtended Proceeds) {
    QString S = FormatReportDate(E.Date) + u';';
    S += (E.IsBuyer ? QStringLiteral("Buy") : QStringLiteral("Sell")) + u';';
    S += E.SymbolLeft + QStringLiteral(" / ") + E.SymbolRight + u';';
    S += FormatFixed(E.Qty, 8) + u';';
    S += FormatFixed(E.Price, 8) + u';';
    S += FormatFixed(E.CommissionQty, 8) + u' ' + E.CommissionSymbol + u';';
    if (E.PriceFIAT > 0) {
        S += FormatFixed(Proceeds, 2) + u';';
        // Lots short: no cost is known, so no gain either.
        S += (Cost < 0 ? QString() : FormatFixed(Proceeds - Cost, 2)) + u';';
    } else {
        S += QStringLiteral("0;0;");
    }
    return S;
}

TCsvReportWriter::TCsvReportWriter(int Mode) {
    fText.append(Mode == 0 ? "Asset;Date Acquired;Date Sold;Cost;Sale Proceeds;Gains;Taxable gains\r\n"
                           : "Date;Action;Asset;Qantity;Price;Fee;Proceeds;Gains\r\n");
}

void TCsvReportWriter::Line(const QString& S) {
    fText.append(S.toUtf8());
    fText.append("\r\n");
    ++fRows;
}

void TCsvReportWriter::GainRow(const QString& Sym, const TCalcInfo& Slice, TDateTime SaleDate, TExtended Cost,
                               TExtended Proceeds, TExtended Gain, TExtended Taxable) {
    Line(FormatFixed(Slice.Qty, 8) + u' ' + Sym + u';' + FormatReportDate(Slice.Date) + u';' +
         FormatReportDate(SaleDate) + u';' + FormatFixed(Cost, 2) + u';' + FormatFixed(Proceeds, 2) + u';' +
         FormatFixed(Gain, 2) + u';' + FormatFixed(Taxable, 2) + u';');
}

void TCsvReportWriter::TradeRow(const TTradeData& Entry, TExtended Cost, TExtended Proceeds) {
    Line(FormatTradeRow(Entry, Cost, Proceeds));
}

TExtended TPriceServiceSource::GetHistoPrice(const QString& Sym, TDateTime Date, std::int64_t TimestampMs) {
    const TExtended Price = fService.GetHistoPrice(fConnection, Sym, Date, TimestampMs);
    if (Price == 0)
        ++FailedLookups;
    return Price;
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
    TPriceServiceSource Source(Prices, Connection);
    TCsvReportWriter Writer(Params.Mode);
    TPrefetchSummary Prefetch;
    {
        // Nothing may change the ledger while the pass walks it and lets the event loop run.
        TLedger::TBusyScope Busy(Ledger);
        Prefetch = PrefetchReportPrices(Ledger, Prices, Params, Pump, Status, Cancel);
        Prices.PreparePriceRequest(Connection, QStringLiteral("data/pricehistorical"));
        TGainsEngine Engine(Ledger, Source, Writer, Params);
        Engine.Pump = Pump;
        Engine.Run();
    }
    TSaveOptions Options;
    Options.Permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    const QString Error = SaveToFile(FileName, Writer.Text(), Options);
    if (!Error.isEmpty())
        throw std::runtime_error(Error.toStdString());
    return {true, Writer.Rows(), Source.FailedLookups, Prefetch.Days, Prefetch.Requests};
}
