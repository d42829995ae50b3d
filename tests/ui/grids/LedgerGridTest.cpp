#include "ui/grids/LedgerGrid.h"

#include "support/FakeLedgerListener.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LedgerGridTest : public ::testing::Test {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};
    std::unique_ptr<TLedgerGrid> Grid;

    void SetUp() override {
        SetFIATCurrency(QStringLiteral("EUR"));
        for (int I = 0; I < 8; ++I) {
            auto T = std::make_unique<TTradeData>();
            T->Init();
            T->IsDeposit = true;
            T->Date = 43000 + I;
            T->SymbolLeft = QStringLiteral("C%1").arg(I);
            T->SymbolRight = QStringLiteral("EUR");
            T->Qty = 1;
            Ledger.AddTrade(std::move(T), false);
        }
        Grid = std::make_unique<TLedgerGrid>(Ledger, TGridKind::Deposits);
        Grid->resize(700, 400);
        Grid->Model().SetEntries(GridEntries(Ledger, TGridKind::Deposits, 0));
        Grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
    }
    QPoint RowPoint(int Row) const {
        const QRect R = Grid->visualRect(Grid->Model().index(Row, 1));
        return R.center();
    }
    void Click(int Row, Qt::KeyboardModifiers Mods = {}) {
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Mods, RowPoint(Row));
    }
    std::vector<int> Selected() const {
        auto S = Grid->Selection().SelectedRows;
        std::sort(S.begin(), S.end());
        return S;
    }
};

} // namespace

TEST_F(LedgerGridTest, MouseAndKeysSelectRowsAndPaintThem) {
    Click(2);
    Click(5, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5}));
    QTest::keyClick(Grid.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Grid->CurrentRow(), 4);
    // The painted highlight is the selection.
    for (int R = 0; R < 8; ++R)
        EXPECT_EQ(Grid->Model().index(R, 0).data(Qt::BackgroundRole).isValid(), R >= 2 && R <= 4) << R;
    Click(3, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));
    Click(6);
    EXPECT_EQ(Selected(), (std::vector<int>{6}));
    QTest::keyClick(Grid.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected().size(), 8u);
}

TEST_F(LedgerGridTest, DoubleClickEditsAndTheCurrentRowIsAlwaysASelectedRow) {
    QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_TRUE(Grid->IsEditing());
    EXPECT_EQ(Grid->CurrentRow(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Grid->IsEditing());

    // Tab past the last column goes on in the next row, which is then the selected one.
    int Last = Grid->Model().columnCount() - 1;
    while (Grid->isColumnHidden(Last))
        --Last;
    Grid->setCurrentIndex(Grid->Model().index(3, Last));
    QTest::keyClick(Grid.get(), Qt::Key_Tab);
    EXPECT_EQ(Grid->CurrentRow(), 4);
    EXPECT_EQ(Selected(), std::vector<int>{4});
    QTest::keyClick(Grid.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Grid->CurrentRow(), 3);
    EXPECT_EQ(Selected(), std::vector<int>{3});

    // The right button neither selects nor moves the current row.
    QTest::mouseClick(Grid->viewport(), Qt::RightButton, {}, RowPoint(6));
    EXPECT_EQ(Grid->CurrentRow(), 3);
    EXPECT_EQ(Selected(), std::vector<int>{3});
}

TEST_F(LedgerGridTest, DeleteRemovesEntriesFromLedgerAndHoldings) {
    Click(1);
    Click(3, Qt::ControlModifier);
    Click(4, Qt::ControlModifier);
    QTest::keyClick(Grid.get(), Qt::Key_Delete);
    EXPECT_EQ(Grid->RowCount(), 5);
    EXPECT_EQ(Ledger.TradesList.Count(), 5);
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("C3"))->Qty, 0);
    EXPECT_EQ(Grid->Model().CellText(1, 1), QStringLiteral("C2")); // rows below moved up
    EXPECT_EQ(Selected().size(), 1u);
    EXPECT_TRUE(Ledger.Modified());
}

TEST_F(LedgerGridTest, InsertAddsAnEditableRowButNotWhileEditing) {
    QTest::keyClick(Grid.get(), Qt::Key_Insert);
    EXPECT_EQ(Grid->RowCount(), 9);
    EXPECT_TRUE(Grid->IsEditing());
    EXPECT_EQ(Selected(), (std::vector<int>{8}));
    QWidget* Editor = QApplication::focusWidget();
    ASSERT_NE(Editor, nullptr);
    QTest::keyClick(Editor, Qt::Key_Insert);
    EXPECT_EQ(Grid->RowCount(), 9);
    // Typed cells make an entry once the required ones are there.
    auto& M = Grid->Model();
    M.setData(M.index(8, 0), QStringLiteral("1/9/2018"), Qt::EditRole);
    M.setData(M.index(8, 1), QStringLiteral("BTC"), Qt::EditRole);
    EXPECT_EQ(M.EntryAt(8), nullptr);
    M.setData(M.index(8, 2), QStringLiteral("0.5"), Qt::EditRole);
    ASSERT_NE(M.EntryAt(8), nullptr);
    EXPECT_EQ(M.CellText(8, 2), QStringLiteral("0.50000000")); // what is stored, as the grid shows it
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 0.5L);

    // An unfinished row goes without touching the ledger.
    Grid->AddGridRow();
    const int Count = Ledger.TradesList.Count();
    Grid->SelectRow(9);
    Grid->DeleteSelectedRows();
    EXPECT_EQ(Grid->RowCount(), 9);
    EXPECT_EQ(Ledger.TradesList.Count(), Count);
}

TEST_F(LedgerGridTest, CommentColumnFillsTheWidth) {
    const int Comment = CommentColumn(TGridKind::Deposits);
    int Others = 0;
    for (int C = 0; C < Comment; ++C)
        Others += Grid->columnWidth(C);
    const int Bar = Grid->verticalScrollBar()->isVisible() ? Grid->verticalScrollBar()->width() : 0;
    EXPECT_EQ(Grid->columnWidth(Comment), std::max(Grid->width() - 4 - Bar - Others, 100));
    EXPECT_TRUE(Grid->isColumnHidden(DataColumn(TGridKind::Deposits)));
    EXPECT_EQ(Grid->Model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Qantity"));
}
