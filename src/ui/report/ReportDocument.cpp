#include "ui/report/ReportDocument.h"

#include "reports/ReportWriter.h"
#include "reports/ShortfallText.h"
#include "util/NumberFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

QString Escaped(const QString& Text) {
    return Text.toHtmlEscaped();
}

QString Day(TDateTime Date) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(Date)).toString(QStringLiteral("dd.MM.yyyy"));
}

QString Cells(const QStringList& Texts, const char* Tag, int Left = 1) {
    QString Row = QStringLiteral("<tr>");
    for (int I = 0; I < Texts.size(); ++I)
        Row += QStringLiteral("<%1 align=\"%2\" nowrap>%3</%1>")
                   .arg(QLatin1String(Tag), I < Left ? QStringLiteral("left") : QStringLiteral("right"),
                        Escaped(Texts[I]));
    return Row + QStringLiteral("</tr>\n");
}

QString OrderName(int Order) {
    return Order == moLIFO   ? QStringLiteral("LIFO")
           : Order == moHIFO ? QStringLiteral("HIFO")
                             : QStringLiteral("FIFO");
}

} // namespace

TReportDocument::TReportDocument(const TReportResult& Result, QString Fiat, QDateTime Made)
    : fResult(Result), fFiat(std::move(Fiat)), fMade(std::move(Made)) {}

QString TReportDocument::Html() const {
    const TReportParams& P = fResult.Params();
    const std::vector<TYearFigures> Years = fResult.Years();
    QString Period = QStringLiteral("all years");
    if (P.DateFrom > 0 || P.DateTo > 0)
        Period = (P.DateFrom > 0 ? Day(P.DateFrom) : QStringLiteral("the beginning")) +
                 QStringLiteral(" to ") + (P.DateTo > 0 ? Day(P.DateTo) : QStringLiteral("today"));
    QString H = QStringLiteral("<html><body>\n");
    H += QStringLiteral("<h2>Capital gains report</h2>\n<p>");
    const QStringList Facts{
        QStringLiteral("Period: ") + Period,
        QStringLiteral("Currency: ") + fFiat,
        QStringLiteral("Order: ") + OrderName(P.Order),
        QStringLiteral("Lots: ") + (P.Lots == lpExchange ? QStringLiteral("each exchange apart")
                                                         : QStringLiteral("all exchanges together")),
        QStringLiteral("Tax-free after: ") + (P.TaxFreeMonths < 0
                                                  ? QStringLiteral("never (no tax-free period)")
                                                  : QStringLiteral("%1 months").arg(P.TaxFreeMonths)),
        QStringLiteral("Exempt below: ") +
            (P.ExemptBelow ? FormatFixed(*P.ExemptBelow, 2) + u' ' + fFiat : QStringLiteral("no limit")),
        QStringLiteral("Made: ") + QLocale().toString(fMade, QLocale::ShortFormat)};
    for (const QString& Fact : Facts)
        H += Escaped(Fact) + QStringLiteral("<br>\n");
    H += QStringLiteral(
        "</p>\n<h3>Summary</h3>\n<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n");
    H += Cells({QStringLiteral("Year"), QStringLiteral("Disposals"), QStringLiteral("Proceeds"),
                QStringLiteral("Cost"), QStringLiteral("Net"), QStringLiteral("Short-term net"),
                QStringLiteral("Long-term net"), QStringLiteral("Taxable"), QStringLiteral("Income"),
                QStringLiteral("Without known purchase")},
               "th");
    for (const TYearFigures& Y : Years)
        H += Cells({QString::number(Y.Year), QString::number(Y.Disposals), FormatFixed(Y.Proceeds, 2),
                    FormatFixed(Y.Cost, 2), FormatFixed(Y.Net, 2), FormatFixed(Y.ShortTermNet, 2),
                    FormatFixed(Y.LongTermNet, 2), FormatFixed(Y.Taxable, 2), FormatFixed(Y.Income, 2),
                    FormatFixed(Y.WithoutKnownPurchase, 2)},
                   "td");
    H += QStringLiteral("</table>\n");
    if (!fResult.MissingPrices.empty() || !fResult.Shortfalls.empty()) {
        H += QStringLiteral("<h3>What is missing</h3>\n<ul>\n");
        for (const TMissingPriceAt& M : fResult.MissingPrices)
            H += QStringLiteral("<li>") + Escaped(NoPriceNote(M.Sym, M.MomentMs)) + QStringLiteral("</li>\n");
        for (const TShortfall& S : fResult.Shortfalls)
            H += QStringLiteral("<li>") + Escaped(ShortfallText({S})) + QStringLiteral("</li>\n");
        H += QStringLiteral("</ul>\n");
    }
    H += QStringLiteral(
        "<h3>Sales</h3>\n<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n");
    H += Cells({QStringLiteral("Asset"), QStringLiteral("Quantity"), QStringLiteral("Acquired"),
                QStringLiteral("Sold"), QStringLiteral("Cost"), QStringLiteral("Proceeds"),
                QStringLiteral("Gain"), QStringLiteral("Taxable"), QStringLiteral("Exchange")},
               "th");
    for (const TResultRow& R : fResult.Rows())
        H += Cells({R.Sym, FormatFixed(R.Qty, 8),
                    R.NoPurchase ? QStringLiteral("no known purchase") : Day(R.Acquired), Day(R.Sold),
                    FormatFixed(R.Cost, 2), FormatFixed(R.Proceeds, 2), FormatFixed(R.Gain, 2),
                    FormatFixed(R.Taxable, 2), R.Pool},
                   "td");
    H += QStringLiteral("</table>\n</body></html>\n");
    return H;
}

void TReportDocument::Print(QPagedPaintDevice& Device) const {
    // Laid out in the device's own pixels, so that text measures as it will print, on the page's
    // printable area less a line for the footer.
    QTextDocument Doc;
    Doc.documentLayout()->setPaintDevice(&Device);
    Doc.setDocumentMargin(0);
    QFont Text = Doc.defaultFont();
    Text.setPointSizeF(8);
    Doc.setDefaultFont(Text);
    Doc.setHtml(Html());
    const QRectF Area = Device.pageLayout().paintRectPixels(Device.logicalDpiX());
    const double Footer = Device.logicalDpiY() * 0.3; // inches
    Doc.setPageSize(QSizeF(Area.width(), Area.height() - Footer));
    const int Pages = Doc.pageCount();
    const QString Made = QLocale().toString(fMade, QLocale::ShortFormat);
    QPainter Painter(&Device);
    for (int Page = 0; Page < Pages; ++Page) {
        if (Page > 0)
            Device.newPage();
        const double Top = Page * Doc.pageSize().height();
        Painter.save();
        Painter.translate(0, -Top);
        Doc.drawContents(&Painter, QRectF(0, Top, Area.width(), Doc.pageSize().height()));
        Painter.restore();
        QFont Small(Text, &Device);
        Painter.setFont(Small);
        Painter.drawText(QRectF(0, Area.height() - Footer, Area.width(), Footer),
                         Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Page %1 of %2 \u2014 made %3").arg(Page + 1).arg(Pages).arg(Made));
    }
}

QString TReportDocument::WritePdf(const QString& FileName) const {
    // QPdfWriter cannot say that it failed: the file is tried first.
    QFile Probe(FileName);
    if (!Probe.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(FileName, Probe.errorString());
    Probe.close();
    QPdfWriter Writer(FileName);
    Writer.setTitle(QStringLiteral("Capital gains report"));
    Writer.setCreator(QStringLiteral("Tallyvane"));
    Writer.setPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem
                           ? QPageSize(QPageSize::Letter)
                           : QPageSize(QPageSize::A4));
    Writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    Print(Writer);
    return {};
}
