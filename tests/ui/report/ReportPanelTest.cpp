#include "ui/report/ReportPanel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(ReportPanel, VisibilityAndEnableRules) {
    TReportPanel Panel;
    Panel.show();
    Panel.FillReportTimeFrames(QDate(2018, 6, 15));
    EXPECT_EQ(Panel.ReportTimeCombo->count(), 5);
    EXPECT_EQ(Panel.ReportTimeCombo->itemText(0), QStringLiteral("2017"));
    EXPECT_TRUE(Panel.TaxFreeEdit->isVisible());
    Panel.ReportModeCombo->setCurrentIndex(1);
    EXPECT_FALSE(Panel.TaxFreeEdit->isVisible());
    EXPECT_FALSE(Panel.TaxFreeLbl->isVisible());
    EXPECT_FALSE(Panel.TaxFreeMonthsLbl->isVisible());
    Panel.ReportModeCombo->setCurrentIndex(0);
    EXPECT_TRUE(Panel.TaxFreeMonthsLbl->isVisible());

    EXPECT_FALSE(Panel.DateFromEdit->isVisible());
    Panel.ReportTimeCombo->setCurrentIndex(4);
    EXPECT_TRUE(Panel.DateFromEdit->isVisible());
    EXPECT_TRUE(Panel.DateToLbl->isVisible());
    Panel.ReportTimeCombo->setCurrentIndex(3);
    EXPECT_FALSE(Panel.DateToEdit->isVisible());

    Panel.FileEdit->setText(QStringLiteral("a.cs"));
    EXPECT_FALSE(Panel.GenReportBtn->isEnabled());
    Panel.FileEdit->setText(QStringLiteral("a.csv"));
    EXPECT_TRUE(Panel.GenReportBtn->isEnabled());

    Panel.TaxFreeEdit->setText(QStringLiteral("x"));
    EXPECT_EQ(Panel.Params(QDate(2018, 6, 15)).TaxFreeMonths, 12);
}
