#include "ui/report/ReportPanel.h"

#include <QCheckBox>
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

    // No tax-free period: the months are not asked, every gain is taxable.
    Panel.NoTaxFreeCheck->setChecked(true);
    EXPECT_FALSE(Panel.TaxFreeEdit->isEnabled());
    EXPECT_EQ(Panel.Params(QDate(2018, 6, 15)).TaxFreeMonths, -1);

    // The yearly limit belongs to the summary, and what is not an amount is said, not taken as none.
    EXPECT_FALSE(Panel.ExemptEdit->isVisible());
    Panel.ReportModeCombo->setCurrentIndex(2);
    EXPECT_TRUE(Panel.ExemptEdit->isVisible());
    EXPECT_TRUE(Panel.NoTaxFreeCheck->isVisible());
    struct Case {
        const char* Typed;
        bool Taken;
        std::optional<TExtended> Limit;
    };
    for (const Case& C :
         {Case{"", true, std::nullopt}, Case{"1000", true, 1000}, Case{"600.50", true, 600.5L},
          Case{"1,000", true, 1000}, Case{"600,50", false, std::nullopt}, // a comma groups thousands here
          Case{"lots", false, std::nullopt}, Case{"-1", false, std::nullopt}}) {
        Panel.ExemptEdit->setText(QString::fromUtf8(C.Typed));
        EXPECT_EQ(Panel.OptionsProblem().isEmpty(), C.Taken) << C.Typed;
        if (C.Taken) {
            EXPECT_EQ(Panel.Params(QDate(2018, 6, 15)).ExemptBelow, C.Limit) << C.Typed;
        }
    }
    Panel.LotsCombo->setCurrentIndex(1);
    EXPECT_EQ(Panel.Params(QDate(2018, 6, 15)).Lots, lpExchange);
}
