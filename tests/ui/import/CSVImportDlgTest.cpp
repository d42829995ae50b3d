#include "ui/import/CSVImportDlg.h"
#include "support/TestData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes) {
    const QString Path = Dir.filePath(Name);
    WriteAll(Path, Bytes);
    return Path;
}
} // namespace

TEST(CSVImportDlg, PreviewSelectorsAndAssignments) {
    QTemporaryDir Dir;
    TCSVReader Reader;
    QByteArray Trades = "id;date;side;pair;qty;price;fee;exchange\r\n";
    for (int I = 0; I < 49; ++I)
        Trades += "1;2018-01-05;buy;ETHBTC;1;2;0;X\r\n";
    TCSVImportDlg Dialog(Reader);
    Dialog.SetFields(ImportFields(TGridKind::Trades));
    Dialog.SetFileName(WriteFile(Dir, QStringLiteral("t.csv"), Trades));
    Dialog.show();
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Assign fields to import"));
    ASSERT_EQ(Dialog.Selectors.size(), 8u);
    EXPECT_EQ(Dialog.DataGrid->rowCount(), 19);
    Dialog.IgnoreHeadCheck->setChecked(false);
    EXPECT_EQ(Dialog.DataGrid->rowCount(), 20);
    Dialog.OKBtn->click();
    EXPECT_EQ(Dialog.AssignedFields.value(QStringLiteral("Trade ID"), -1), 0);
    EXPECT_EQ(Dialog.AssignedFields.value(QStringLiteral("Exchange"), -1), 7);

    TCSVImportDlg Deposits(Reader);
    Deposits.SetFields(ImportFields(TGridKind::Deposits));
    Deposits.SetFileName(
        WriteFile(Dir, QStringLiteral("d.csv"), "a;b;c;d;e;f;g;h;i;j\r\n1;2;3;4;5;6;7;8;9;10\r\n"));
    ASSERT_EQ(Deposits.Selectors.size(), 10u);
    for (int C = 5; C < 10; ++C)
        EXPECT_EQ(Deposits.Selectors[C]->currentIndex(), 0) << C;
    Deposits.Selectors[4]->setCurrentIndex(3); // "Quantity", which column 2 shows
    EXPECT_EQ(Deposits.Selectors[2]->currentIndex(), 0);
    Deposits.OKBtn->click();
    EXPECT_EQ(Deposits.AssignedFields.value(QStringLiteral("Quantity"), -1), 4);
    EXPECT_FALSE(Deposits.AssignedFields.contains(QStringLiteral("Comment"))); // column 4 showed it before

    // Columns are at least 100 pixels; the area scrolls.
    Deposits.resize(640, 482);
    Deposits.LayoutColumns();
    EXPECT_EQ(Deposits.DataGrid->columnWidth(0), 100);
}

TEST(CSVImportDlg, NoDataAndDelimiterTyping) {
    QTemporaryDir Dir;
    TCSVReader Reader;
    TCSVImportDlg Word(Reader);
    Word.SetFields(ImportFields(TGridKind::Deposits));
    Word.SetFileName(WriteFile(Dir, QStringLiteral("w.csv"), "word\r\n"));
    Word.show();
    EXPECT_TRUE(Word.NoDataLbl->isVisible());
    EXPECT_EQ(Word.NoDataLbl->text(), QStringLiteral("No data or wrong format"));
    // On first show the text covers the preview, whole: a file of no columns, and one not there.
    for (const QString& File :
         {WriteFile(Dir, QStringLiteral("w2.csv"), "word\r\n"), Dir.filePath(QStringLiteral("none.csv"))}) {
        TCSVImportDlg First(Reader);
        First.SetFields(ImportFields(TGridKind::Deposits));
        First.SetFileName(File);
        First.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&First));
        EXPECT_TRUE(First.NoDataLbl->isVisible());
        EXPECT_EQ(First.NoDataLbl->geometry(), First.HorzScrollBox->rect()) << File.toStdString();
        EXPECT_GE(First.NoDataLbl->width(), First.NoDataLbl->sizeHint().width());
    }

    TCSVImportDlg Dialog(Reader);
    Dialog.SetFields(ImportFields(TGridKind::Deposits));
    Dialog.SetFileName(WriteFile(Dir, QStringLiteral("c.csv"), "a,b,c\r\n1,2,3\r\n"));
    Dialog.show();
    EXPECT_EQ(Dialog.Selectors.size(), 1u);
    Dialog.DelimEdit->clear();
    Dialog.DelimEditTyping(); // empty: nothing
    EXPECT_EQ(Dialog.Selectors.size(), 1u);
    QTest::keyClicks(Dialog.DelimEdit, QStringLiteral(","));
    EXPECT_EQ(Dialog.Selectors.size(), 3u);
    EXPECT_FALSE(Dialog.NoDataLbl->isVisible());
    // The next dialog shows the delimiter the reader now uses.
    TCSVImportDlg Next(Reader);
    EXPECT_EQ(Next.DelimEdit->text(), QStringLiteral(","));
}
