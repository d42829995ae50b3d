#include "ui/import/CsvImportDlg.h"
#include "support/TestData.h"

#include <QAbstractItemView>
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
    EXPECT_EQ(Dialog.Selectors.size(), 3u); // the file's own delimiter is found
    EXPECT_EQ(Dialog.DelimEdit->text(), QStringLiteral(","));
    Dialog.DelimEdit->clear();
    Dialog.DelimEditTyping(); // empty: nothing
    EXPECT_EQ(Dialog.Selectors.size(), 3u);
    QTest::keyClicks(Dialog.DelimEdit, QStringLiteral(";"));
    EXPECT_EQ(Dialog.Selectors.size(), 1u);
    Dialog.DelimEdit->clear();
    QTest::keyClicks(Dialog.DelimEdit, QStringLiteral(","));
    EXPECT_EQ(Dialog.Selectors.size(), 3u);
    EXPECT_FALSE(Dialog.NoDataLbl->isVisible());
    // The next dialog shows the delimiter the reader now uses.
    TCSVImportDlg Next(Reader);
    EXPECT_EQ(Next.DelimEdit->text(), QStringLiteral(","));
}

// A comma file whose header names its columns in its own order: assigned by name, and OK refuses
// while a field no row can do without has no column.
TEST(CSVImportDlg, HeaderNamesAssignColumnsAndOkWaitsForTheRequiredOnes) {
    QTemporaryDir Dir;
    TCSVReader Reader;
    TCSVImportDlg Dialog(Reader);
    Dialog.SetFields(ImportFields(TGridKind::Trades), RequiredImportFields(TGridKind::Trades));
    Dialog.SetFileName(WriteFile(Dir, QStringLiteral("t.csv"),
                                 "Market,Amount,Date(UTC),Type,Fee,Fee Coin,Notes\r\n"
                                 "BTC/EUR,0.5,2021-03-01 12:00:00,BUY,0.1,BNB,x\r\n"));
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    ASSERT_EQ(Dialog.Selectors.size(), 7u);
    const QStringList Shown = [&] {
        QStringList L;
        for (QComboBox* C : Dialog.Selectors)
            L << C->currentText();
        return L;
    }();
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("Pair"), QStringLiteral("Quantity"), QStringLiteral("Date"),
                                  QStringLiteral("Buy / Sell"), QStringLiteral("Fee"),
                                  QStringLiteral("Fee currency"), QStringLiteral("Do not import")}));
    EXPECT_TRUE(Dialog.IgnoreHeadCheck->isChecked());

    bool Accepted = false;
    QObject::connect(&Dialog, &QDialog::accepted, [&] { Accepted = true; });
    QTest::mouseClick(Dialog.OKBtn, Qt::LeftButton);
    EXPECT_FALSE(Accepted);
    EXPECT_TRUE(Dialog.ProblemLbl->isVisible());
    EXPECT_EQ(Dialog.ProblemLbl->text(),
              QStringLiteral("Choose a column for \u201cPrice\u201d before importing."));
    // The user gives the last column the price, as a person would: opens its list, moves down to
    // "Price" (the other columns keep theirs while the list is open) and takes it.
    QComboBox* Last = Dialog.Selectors.back();
    QTest::mouseClick(Last, Qt::LeftButton);
    QAbstractItemView* List = Last->view();
    ASSERT_TRUE(List->isVisible());
    for (int I = 0; I < Last->findText(QStringLiteral("Price")); ++I)
        QTest::keyClick(List, Qt::Key_Down);
    QTest::keyClick(List, Qt::Key_Return);
    ASSERT_EQ(Last->currentText(), QStringLiteral("Price"));
    EXPECT_EQ(Dialog.Selectors[2]->currentText(), QStringLiteral("Date"));
    QTest::mouseClick(Dialog.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(Accepted) << Dialog.ProblemLbl->text().toStdString();
    EXPECT_EQ(Dialog.Assignment().AssignedFields.value(QStringLiteral("Price"), -1), 6);
}
