#include "ui/summary/HistoChart.h"
#include "ui/summary/SummaryPage.h"

#include "support/FakeLedgerListener.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLabel>
#include <QSplineSeries>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <limits>

TEST(HistoChart, AxisSpanPaddingAndTexts) {
    THistoChart Chart;
    Chart.resize(600, 300);
    const QDateTime Now(QDate(2018, 12, 28), QTime(12, 0));
    TGraphParams P = CalcGraphParams(1, 0, Now); // "Day": 181 points, every 8 minutes
    ASSERT_EQ(P.Limit, 180);
    TResAr Fiat(181, 100), Btc(170, 0.01L);
    Fiat[5] = std::numeric_limits<TExtended>::quiet_NaN(); // a point that could not be valued
    ASSERT_TRUE(Chart.SetSeries(P, Btc, Fiat, true, Now));
    EXPECT_EQ(Chart.BottomAxis->max(), Now);
    EXPECT_EQ(Chart.BottomAxis->min(), Now.addSecs(-180 * 8 * 60));
    EXPECT_EQ(Chart.BottomAxis->format(), QStringLiteral("HH:mm"));
    // Points without a value are left out, not drawn at 0: the missing FIAT point, and the BTC
    // history before it starts.
    ASSERT_EQ(Chart.Series1->count(), 180);
    EXPECT_EQ(Chart.Series1->at(5).x(), Chart.Series1->at(4).x() + 2 * 8 * 60 * 1000);
    ASSERT_EQ(Chart.Series2->count(), 170);
    EXPECT_EQ(Chart.Series2->at(0).x(), static_cast<double>(Now.addSecs(-169 * 8 * 60).toMSecsSinceEpoch()));
    EXPECT_DOUBLE_EQ(Chart.Series2->at(0).y(), 0.01);
    EXPECT_DOUBLE_EQ(Chart.LeftAxis->max(), 105); // the axis fits the points there are

    // "BTC" itself: no BTC line.
    ASSERT_TRUE(Chart.SetSeries(P, {}, Fiat, false, Now));
    EXPECT_EQ(Chart.Series2->count(), 0);
    EXPECT_FALSE(Chart.RightAxis->isVisible());
    // No FIAT values: nothing changes.
    EXPECT_FALSE(Chart.SetSeries(P, Btc, {}, true, Now));
    EXPECT_EQ(Chart.Series1->count(), 180);

    // Right of the last point the cursor reads nothing.
    EXPECT_TRUE(Chart.CursorText(static_cast<double>(Now.addSecs(60).toMSecsSinceEpoch())).isEmpty());
    const QString Text = Chart.CursorText(static_cast<double>(Now.addSecs(-3600).toMSecsSinceEpoch()));
    EXPECT_TRUE(Text.startsWith(QStringLiteral("28.12.18 11:00"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("BTC"))); // no BTC point there: left out

    EXPECT_EQ(THistoChart::RightAxisText(0.00012345), QStringLiteral("12345 sat"));
    EXPECT_EQ(THistoChart::RightAxisText(0.5), QStringLiteral("0.5000"));
    EXPECT_EQ(THistoChart::LeftAxisText(1234.4), QStringLiteral("1234"));
    EXPECT_EQ(THistoChart::LeftAxisText(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(ChartHeightFor(1200), 400);
    EXPECT_EQ(TopChartPanelHeightFor(1200), 468);
    EXPECT_EQ(ChartHeightFor(500), 200);
}

TEST(SummaryPage, PortfolioChangeOnlyAgainstAPositiveStart) {
    SetFIATCurrency(QStringLiteral("EUR"));
    TFakeListener Host;
    TLedger Ledger(Host);
    TSummaryPage Page(Ledger);
    const QDateTime Now(QDate(2018, 12, 28), QTime(12, 0));
    const TGraphParams P = CalcGraphParams(1, 0, Now);
    struct Case {
        TExtended First, Now;
        const char* Shows;
    };
    for (const Case& C : {Case{1000, 1100, "EUR +10 %"}, Case{-19000, -19000, "EUR"}, Case{0, 500, "EUR"}}) {
        Ledger.TotalFIATValue = C.Now;
        TResAr Fiat(181, C.Now);
        Fiat.front() = C.First;
        ASSERT_TRUE(Page.DrawHistoChart(QString(), P, {}, Fiat, Now));
        EXPECT_EQ(Page.CurFIATLbl->text(), QString::fromUtf8(C.Shows)) << static_cast<double>(C.First);
    }
}
