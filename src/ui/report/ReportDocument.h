#pragma once

#include "reports/ReportResult.h"

#include <QDateTime>
#include <QString>

class QPagedPaintDevice;
class QTextDocument;

// A report as a document to hand in: a title; the period, the FIAT currency, the order, the pools of
// lots, the tax-free period and the limit; the yearly summary; what is missing; every sale row; and on
// every page its number and the date it was made. Numbers in the locale's format.
class TReportDocument {
  public:
    TReportDocument(const TReportResult& Result, QString Fiat, QDateTime Made);
    // Lays the document out on the device's pages and paints it, numbering the pages.
    void Print(QPagedPaintDevice& Device) const;
    // Writes a PDF with Qt's own writer, on A4 or, where the locale measures in inches, US Letter.
    // Empty on success, else why it could not be written.
    QString WritePdf(const QString& FileName) const;

  private:
    // Everything before the sales, as HTML: the sales, which may be many thousands, are painted row by row.
    QString HeadHtml() const;
    const TReportResult& fResult;
    QString fFiat;
    QDateTime fMade;
};
