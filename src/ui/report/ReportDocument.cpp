#include "ui/report/ReportDocument.h"

#include "reports/ReportWriter.h"
#include "reports/ShortfallText.h"
#include "util/NumberFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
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
    return DateOf(Date).toString(QStringLiteral("dd.MM.yyyy"));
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

QString TReportDocument::HeadHtml() const {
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
    H += QStringLiteral("<h3>Sales</h3>\n</body></html>\n");
    return H;
}

namespace {

// The sales table's columns: header, share of the width, and whether its texts are numbers (right).
struct TColumn {
    const char* Header;
    double Share;
    bool Right;
};
constexpr TColumn SaleColumns[] = {
    {"Asset", 0.08, false}, {"Quantity", 0.14, true}, {"Acquired", 0.14, true},
    {"Sold", 0.11, true},   {"Cost", 0.11, true},     {"Proceeds", 0.11, true},
    {"Gain", 0.11, true},   {"Taxable", 0.11, true},  {"Exchange", 0.09, false}};

QStringList SaleTexts(const TResultRow& R) {
    return {R.Sym,
            FormatFixed(R.Qty, 8),
            R.NoPurchase ? QStringLiteral("no known purchase") : Day(R.Acquired),
            Day(R.Sold),
            FormatFixed(R.Cost, 2),
            FormatFixed(R.Proceeds, 2),
            FormatFixed(R.Gain, 2),
            FormatFixed(R.Taxable, 2),
            R.Pool};
}

} // namespace

void TReportDocument::Print(QPagedPaintDevice& Device) const {
    // Laid out in the device's own pixels, so that text measures as it will print, on the page's
    // printable area less a line for the footer. The head (options, summary, what is missing) is a
    // text document; the sales, which may be many thousands, are painted row by row.
    QTextDocument Head;
    Head.documentLayout()->setPaintDevice(&Device);
    Head.setDocumentMargin(0);
    QFont Text = Head.defaultFont();
    Text.setPointSizeF(8);
    Head.setDefaultFont(Text);
    Head.setHtml(HeadHtml());
    const QRectF Area = Device.pageLayout().paintRectPixels(Device.logicalDpiX());
    const double Footer = Device.logicalDpiY() * 0.3; // inches
    const double Body = Area.height() - Footer;
    Head.setPageSize(QSizeF(Area.width(), Body));
    const int HeadPages = Head.pageCount();
    const double HeadEnd = Head.documentLayout()->documentSize().height() - (HeadPages - 1) * Body;

    const QFont RowFont(Text, &Device);
    QFont HeaderFont = RowFont;
    HeaderFont.setBold(true);
    const double Line = QFontMetricsF(RowFont, &Device).height() * 1.3;
    // The sales start under the head, or on a page of their own when not even one row fits there.
    const std::vector<TResultRow>& Rows = fResult.Rows();
    const bool OwnPage = !Rows.empty() && HeadEnd + 2 * Line > Body;
    // The pages are counted first, by the rule that breaks them below: each names their number.
    int Pages = HeadPages;
    if (!Rows.empty()) {
        double At = OwnPage ? 0 : HeadEnd;
        Pages += OwnPage ? 1 : 0;
        At += Line; // the header
        for (size_t R = 0; R < Rows.size(); ++R) {
            if (At + Line > Body) {
                ++Pages;
                At = Line;
            }
            At += Line;
        }
    }
    const QString Made = QLocale().toString(fMade, QLocale::ShortFormat);
    QPainter Painter(&Device);
    int Page = 0;
    const auto EndPage = [&] {
        Painter.setFont(RowFont);
        Painter.drawText(QRectF(0, Area.height() - Footer, Area.width(), Footer),
                         Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Page %1 of %2 \u2014 made %3").arg(Page + 1).arg(Pages).arg(Made));
    };
    for (; Page < HeadPages; ++Page) {
        if (Page > 0)
            Device.newPage();
        const double Top = Page * Body;
        Painter.save();
        Painter.translate(0, -Top);
        Head.drawContents(&Painter, QRectF(0, Top, Area.width(), Body));
        Painter.restore();
        if (Page + 1 < HeadPages || Rows.empty())
            EndPage();
    }
    --Page;
    double Y = HeadEnd;
    const auto DrawTexts = [&](const QStringList& Texts, const QFont& Font) {
        Painter.setFont(Font);
        double X = 0;
        for (int C = 0; C < Texts.size(); ++C) {
            const double W = Area.width() * SaleColumns[C].Share;
            // A left-aligned column keeps a gap after the right-aligned one before it.
            const double Gap = SaleColumns[C].Right ? 2 : W * 0.1;
            const QRectF Cell(X + Gap, Y, W - Gap - 4, Line);
            Painter.drawText(Cell, (SaleColumns[C].Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                             QFontMetricsF(Font, &Device).elidedText(Texts[C], Qt::ElideRight, Cell.width()));
            X += W;
        }
        Y += Line;
    };
    QStringList Headers;
    for (const TColumn& C : SaleColumns)
        Headers << QString::fromLatin1(C.Header);
    const auto StartTable = [&] {
        DrawTexts(Headers, HeaderFont);
        Painter.drawLine(QPointF(0, Y), QPointF(Area.width(), Y));
    };
    if (!Rows.empty()) {
        if (OwnPage) {
            EndPage();
            Device.newPage();
            ++Page;
            Y = 0;
        }
        StartTable();
    }
    for (const TResultRow& R : Rows) {
        if (Y + Line > Body) {
            EndPage();
            Device.newPage();
            ++Page;
            Y = 0;
            StartTable();
        }
        DrawTexts(SaleTexts(R), RowFont);
    }
    if (!Rows.empty())
        EndPage();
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
