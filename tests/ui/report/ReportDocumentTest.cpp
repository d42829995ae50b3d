#include "ui/report/ReportDocument.h"

#include "support/FakeLedgerListener.h"
#include "support/FixedPrices.h"
#include "support/SampleLedgers.h"
#include "util/NumberFormat.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The PDF a user hands in, read back as text the way a reader of it would: every figure of the summary
// and every sale row are in it, numbered over several pages.
TEST(ReportDocument, APdfHoldsTheSummaryAndEverySaleOverSeveralPages) {
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(PdfToText.isEmpty()) << "pdftotext (poppler-utils) is installed by ./dev";
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    TLedger Ledger(Host);
    const auto At = [](int Day) { return EncodeDateTime(QDate(2022, 1, 1).addDays(Day), QTime(12, 0)); };
    Ledger.AddTrade(MakeEntry('D', At(0), "BTC", "EUR", 200, 1000), false);
    // 150 sales of 1 BTC, each at its own price: 1001, 1002, ... EUR.
    for (int I = 1; I <= 150; ++I)
        Ledger.AddTrade(MakeEntry('S', At(I * 4), "BTC", "EUR", 1, 1000 + I), false);
    TFixedPrices Prices;
    TReportParams Params;
    TReportResult Result(Params);
    TGainsEngine(Ledger, Prices, Result, Params).Run();
    ASSERT_EQ(Result.Rows().size(), 150u);

    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("report.pdf"));
    TReportDocument Doc(Result, QStringLiteral("EUR"), QDateTime(QDate(2024, 2, 1), QTime(9, 30)));
    ASSERT_EQ(Doc.WritePdf(Pdf), QString());
    QProcess Extract;
    Extract.start(PdfToText, {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    ASSERT_TRUE(Extract.waitForFinished(30000));
    const QString Text = QString::fromUtf8(Extract.readAllStandardOutput());
    EXPECT_GT(Text.count(u'\f'), 1) << "one page only";
    EXPECT_TRUE(Text.contains(QStringLiteral("Capital gains report")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Period: all years")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Page 1 of ")));
    if (const QByteArray Keep = qgetenv("TALLYVANE_SCREENSHOT_DIR"); !Keep.isEmpty())
        QFile::copy(Pdf, QString::fromLocal8Bit(Keep) + QStringLiteral("/report.pdf"));
    // The years: 2022 sold 91 coins (days 4 to 364), 2023 the other 59.
    for (const TYearFigures& Y : Result.Years())
        for (const TExtended V : {Y.Proceeds, Y.Cost, Y.Net, Y.Taxable})
            EXPECT_TRUE(Text.contains(FormatFixed(V, 2))) << Y.Year << ' ' << FormatFixed(V, 2).toStdString();
    for (int I = 1; I <= 150; ++I)
        EXPECT_TRUE(Text.contains(QStringLiteral("%1.00").arg(1000 + I))) << I;

    // A file that cannot be written is said.
    EXPECT_FALSE(Doc.WritePdf(Dir.filePath(QStringLiteral("no/such/folder/report.pdf"))).isEmpty());
}
