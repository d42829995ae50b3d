#include "ui/grids/GridEditing.h"
#include "ui/grids/GridLayout.h"
#include "ui/grids/RowSelection.h"

#include "support/FakeLedgerListener.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TTradeData> Make(TDateTime Date, bool Deposit = false, bool Withdrawal = false) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Date = Date;
    T->IsDeposit = Deposit;
    T->IsWithdrawal = Withdrawal;
    T->SymbolLeft = QStringLiteral("ETH");
    T->SymbolRight = QStringLiteral("BTC");
    return T;
}

class GridTest : public ::testing::Test {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};
    void SetUp() override { SetFIATCurrency(QStringLiteral("EUR")); }
    TExtended Qty(const char* Sym) const {
        const TCoinStatus* C = Ledger.FundsList.Find(QString::fromUtf8(Sym));
        return C ? C->Qty : -999;
    }
};

} // namespace

TEST_F(GridTest, TradesPagesOfHundredNewestFirst) {
    for (int I = 0; I < 250; ++I)
        Ledger.AddTrade(Make(43000 + I), false);
    struct Case {
        int Page;
        int Start;
        double FirstDate;
    };
    for (const Case& C : {Case{1, 150, 43150}, Case{2, 50, 43050}, Case{3, 0, 43000}, Case{4, 0, 43000}}) {
        EXPECT_EQ(TradesPageStart(Ledger, C.Page), C.Start) << C.Page;
        const auto Rows = GridEntries(Ledger, TGridKind::Trades, TradesPageStart(Ledger, C.Page));
        ASSERT_EQ(Rows.size(), 100u);
        EXPECT_EQ(Rows.front()->Date, C.FirstDate);
    }

    TLedger Mixed(Host);
    for (int I = 0; I < 110; ++I)
        Mixed.AddTrade(Make(43000 + I, I % 11 < 3), false); // 30 deposits among 80 trades
    EXPECT_EQ(TradesPageStart(Mixed, 1), 0);
    EXPECT_EQ(GridEntries(Mixed, TGridKind::Trades, 0).size(), 80u);
    EXPECT_EQ(GridEntries(Mixed, TGridKind::Deposits, 0).size(), 30u);
    EXPECT_EQ(GridEntries(Mixed, TGridKind::Withdrawals, 0).size(), 0u);
}

TEST_F(GridTest, RowTextsFollowTheLocale) {
    auto Sell = Make(EncodeDateTime(QDate(2018, 1, 5), QTime(14, 3, 22)));
    Sell->IsBuyer = false;
    Sell->Qty = 2;
    Sell->Price = 0.05L;
    Sell->CommissionQty = 0.001L;
    Sell->CommissionSymbol = QStringLiteral("BNB");
    auto Deposit = Make(EncodeDateTime(QDate(2018, 1, 5)), true);
    Deposit->Price = 1234.5L;
    struct Case {
        QLocale Locale;
        const char* Date;
        const char* Qty;
        const char* Price;
        const char* Fee;
        const char* DepositDate;
        const char* DepositPrice;
    };
    const Case Cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/5/2018 2:03:22 PM", "2.00000000", "0.05000000",
         "0.00100000 BNB", "1/5/2018", "1234.50"},
        {QLocale(QLocale::German, QLocale::Germany), "05.01.2018 14:03:22", "2,00000000", "0,05000000",
         "0,00100000 BNB", "05.01.2018", "1234,50"},
    };
    for (const Case& C : Cases) {
        TLocaleScope Scope(C.Locale);
        EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, 0), QString::fromUtf8(C.Date));
        EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, 1), QStringLiteral("Sell"));
        EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, 2), QStringLiteral("ETH / BTC"));
        EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, 3), QString::fromUtf8(C.Qty));
        EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, 4), QString::fromUtf8(C.Price));
        EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, 5), QString::fromUtf8(C.Fee));
        EXPECT_EQ(RowCellText(TGridKind::Deposits, *Deposit, 0), QString::fromUtf8(C.DepositDate));
        EXPECT_EQ(RowCellText(TGridKind::Deposits, *Deposit, 3), QString::fromUtf8(C.DepositPrice));
        // Shown dates read back to the same moment.
        EXPECT_EQ(GridTextToDate(RowCellText(TGridKind::Trades, *Sell, 0)),
                  std::optional<TDateTime>(Sell->Date));
    }
    Deposit->Price = 0;
    EXPECT_EQ(RowCellText(TGridKind::Deposits, *Deposit, 3), QString());
    Sell->CommissionSymbol.clear();
    EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, 5), QStringLiteral("0.00100000 "));
    EXPECT_EQ(RowCellText(TGridKind::Trades, *Sell, DataColumn(TGridKind::Trades)).toULongLong(),
              reinterpret_cast<quintptr>(Sell.get()));
}

TEST(GridLayout, CommentColumnTakesTheRest) {
    EXPECT_EQ(FitCommentWidth(600, 0, {120, 70, 140, 120, 64, 200, 0}), 100);
    EXPECT_EQ(FitCommentWidth(900, 0, {120, 70, 140, 120, 64, 200, 0}), 382);
    EXPECT_EQ(FitCommentWidth(900, 16, {120, 70, 140, 120, 64, 200, 0}), 366);
}

TEST_F(GridTest, NewRowsBecomeEntriesWhenRequiredCellsAreFilled) {
    PTradeData Entry = nullptr;
    QStringList Cells{QStringLiteral("1/5/2018"), QString(), QString(), QString(), QString(), QString()};
    EXPECT_FALSE(GridEditingDone(Ledger, TGridKind::Deposits, Cells, 0, Entry));
    Cells[1] = QStringLiteral("BTC");
    EXPECT_FALSE(GridEditingDone(Ledger, TGridKind::Deposits, Cells, 1, Entry));
    Cells[2] = QStringLiteral("1");
    EXPECT_TRUE(GridEditingDone(Ledger, TGridKind::Deposits, Cells, 2, Entry));
    ASSERT_NE(Entry, nullptr);
    EXPECT_TRUE(Entry->IsDeposit);
    EXPECT_TRUE(Entry->IsBuyer);
    EXPECT_EQ(Entry->SymbolRight, QStringLiteral("EUR"));
    EXPECT_EQ(Entry->Date, EncodeDateTime(QDate(2018, 1, 5)));
    EXPECT_EQ(Entry->Timestamp, DateTimeToUnixSeconds(Entry->Date) * 1000);
    EXPECT_EQ(Qty("BTC"), 1);
    EXPECT_EQ(Ledger.TradesList.Count(), 1);

    // A two-letter coin is a coin; a trade waits for its side rather than becoming a sale.
    PTradeData Short = nullptr;
    EXPECT_TRUE(GridEditingDone(
        Ledger, TGridKind::Withdrawals,
        {QStringLiteral("1/5/2018"), QStringLiteral("OP"), QStringLiteral("1"), QString(), QString()}, 2,
        Short));
    ASSERT_NE(Short, nullptr);
    EXPECT_EQ(Short->SymbolLeft, QStringLiteral("OP"));

    PTradeData Trade = nullptr;
    QStringList TradeCells{QStringLiteral("1/6/2018"),
                           QString(),
                           QStringLiteral("ETH/BTC"),
                           QStringLiteral("2"),
                           QStringLiteral("0.05"),
                           QString(),
                           QString(),
                           QString()};
    EXPECT_FALSE(GridEditingDone(Ledger, TGridKind::Trades, TradeCells, 4, Trade));
    EXPECT_EQ(Trade, nullptr);
    EXPECT_EQ(MissingCells(TGridKind::Trades, TradeCells), QList<int>{1});
    TradeCells[1] = QStringLiteral("Market sell");
    EXPECT_TRUE(GridEditingDone(Ledger, TGridKind::Trades, TradeCells, 1, Trade));
    ASSERT_NE(Trade, nullptr);
    EXPECT_FALSE(Trade->IsBuyer);
    EXPECT_EQ(Trade->SymbolLeft, QStringLiteral("ETH"));
    EXPECT_EQ(Qty("BTC"), 1 + 0.1L);
}

TEST_F(GridTest, EditsOfExistingRows) {
    auto T = Make(EncodeDateTime(QDate(2018, 1, 5), QTime(10, 0)));
    T->Qty = 2;
    T->Price = 0.05L;
    PTradeData Entry = T.get();
    Ledger.AddTrade(std::move(T), false);
    Ledger.AddTrade(Make(EncodeDateTime(QDate(2018, 1, 6))), false);
    const int Refreshes = Host.HoldingsChanges;
    QStringList Cells;
    for (int C = 0; C < 8; ++C)
        Cells << RowCellText(TGridKind::Trades, *Entry, C);

    Cells[7] = QStringLiteral("note");
    EXPECT_FALSE(GridEditingDone(Ledger, TGridKind::Trades, Cells, 7, Entry));
    EXPECT_EQ(Entry->Comment, QStringLiteral("note"));
    EXPECT_EQ(Ledger.TradesList[0], Entry);
    EXPECT_EQ(Host.HoldingsChanges, Refreshes);

    Cells[3] = QStringLiteral("3");
    EXPECT_TRUE(GridEditingDone(Ledger, TGridKind::Trades, Cells, 3, Entry));
    EXPECT_EQ(Qty("ETH"), 3);

    Cells[5] = QStringLiteral("0.5 BNB");
    GridEditingDone(Ledger, TGridKind::Trades, Cells, 5, Entry);
    EXPECT_EQ(Entry->CommissionSymbol, QStringLiteral("BNB"));
    EXPECT_EQ(Qty("BNB"), -0.5L);
    Cells[5] = QStringLiteral("0.5");
    GridEditingDone(Ledger, TGridKind::Trades, Cells, 5, Entry);
    EXPECT_EQ(Entry->CommissionSymbol, QStringLiteral("BTC"));
    EXPECT_EQ(Qty("BNB"), 0);

    // Same date retyped: nothing; a later date moves the entry.
    EXPECT_FALSE(GridEditingDone(Ledger, TGridKind::Trades, Cells, 0, Entry));
    Cells[0] = QStringLiteral("1/7/2018");
    EXPECT_TRUE(GridEditingDone(Ledger, TGridKind::Trades, Cells, 0, Entry));
    EXPECT_EQ(Ledger.TradesList[1], Entry);
    EXPECT_EQ(Entry->Price, 0.05L); // a trade keeps its price

    // What is not a value of its column changes nothing and says why.
    struct Refusal {
        int Column;
        const char* Typed;
        const char* Says;
    };
    const TDateTime Date = Entry->Date;
    for (const Refusal& R : {Refusal{0, "someday", "is not a date"},
                             Refusal{0, "31/02/2021", "is not a date"}, Refusal{0, "", "A date is needed"},
                             Refusal{3, "abc", "is not a quantity"}, Refusal{3, "-5", "is not a quantity"},
                             Refusal{3, "0", "is not a quantity"}, Refusal{3, "", "A quantity is needed"},
                             Refusal{4, "1,2,3", "is not a price"}, Refusal{5, "x BNB", "is not a fee"}}) {
        QStringList Typed = Cells;
        Typed[R.Column] = QString::fromUtf8(R.Typed);
        QString Refused;
        EXPECT_FALSE(GridEditingDone(Ledger, TGridKind::Trades, Typed, R.Column, Entry, &Refused)) << R.Typed;
        EXPECT_TRUE(Refused.contains(QString::fromUtf8(R.Says))) << Refused.toStdString();
    }
    EXPECT_EQ(Entry->Date, Date);
    EXPECT_EQ(Entry->Qty, 3);
    EXPECT_EQ(Entry->Price, 0.05L);
}

TEST_F(GridTest, TypedDatesInTheLocalesShortFormAndIso) {
    struct Case {
        QLocale Locale;
        const char* Typed;
        QDateTime Expected;
    };
    const QDate March(2021, 3, 1);
    const Case Cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/1/2021", QDateTime(March, QTime(0, 0))},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/1/21", QDateTime(March, QTime(0, 0))},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2021-03-01", QDateTime(March, QTime(0, 0))},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2021-03-01 14:30",
         QDateTime(March, QTime(14, 30))},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2021-03-01T14:30:15",
         QDateTime(March, QTime(14, 30, 15))},
        {QLocale(QLocale::German, QLocale::Germany), "01.03.2021", QDateTime(March, QTime(0, 0))},
        {QLocale(QLocale::German, QLocale::Germany), "1.3.21", QDateTime(March, QTime(0, 0))},
        {QLocale(QLocale::German, QLocale::Germany), "2021-03-01", QDateTime(March, QTime(0, 0))},
        {QLocale(QLocale::German, QLocale::Germany), "01.03.2021 14:30", QDateTime(March, QTime(14, 30))},
    };
    for (const Case& C : Cases) {
        TLocaleScope Scope(C.Locale);
        const std::optional<TDateTime> Read = GridTextToDate(QString::fromUtf8(C.Typed));
        ASSERT_TRUE(Read) << C.Typed;
        EXPECT_EQ(QDateTimeFromDateTime(*Read), C.Expected) << C.Typed;
    }
    TLocaleScope German(QLocale(QLocale::German, QLocale::Germany));
    for (const char* Wrong : {"31.02.2021", "2021-02-30", "3/1/2021x", "today", "12"})
        EXPECT_FALSE(GridTextToDate(QString::fromUtf8(Wrong))) << Wrong;
}

TEST_F(GridTest, HoldingsAddUpToTheLedgerAfterAHugeValueIsCorrected) {
    auto Small = Make(EncodeDateTime(QDate(2018, 1, 4)), true);
    Small->IsBuyer = true;
    Small->Qty = 0.3L;
    Ledger.AddTrade(std::move(Small), false);
    auto T = Make(EncodeDateTime(QDate(2018, 1, 5)), true);
    T->IsBuyer = true;
    T->Qty = 1;
    PTradeData Entry = T.get();
    Ledger.AddTrade(std::move(T), false);
    QStringList Cells;
    for (int C = 0; C < 5; ++C)
        Cells << RowCellText(TGridKind::Deposits, *Entry, C);
    for (const char* Typed : {"99999999999999999999999999999", "2"}) {
        Cells[2] = QString::fromUtf8(Typed);
        EXPECT_TRUE(GridEditingDone(Ledger, TGridKind::Deposits, Cells, 2, Entry));
    }
    EXPECT_EQ(Qty("ETH"), 0.3L + 2); // not 2: the 0.3 was lost to rounding before
}

TEST_F(GridTest, DepositDateChangeResetsPrices) {
    auto D = Make(EncodeDateTime(QDate(2018, 1, 5)), true);
    D->Price = 7000;
    D->PriceFIAT = 7000;
    PTradeData Entry = D.get();
    Ledger.AddTrade(std::move(D), false);
    QStringList Cells;
    for (int C = 0; C < 6; ++C)
        Cells << RowCellText(TGridKind::Deposits, *Entry, C);
    EXPECT_FALSE(GridEditingDone(Ledger, TGridKind::Deposits, Cells, 0, Entry));
    EXPECT_EQ(Entry->Price, 7000);
    Cells[0] = QStringLiteral("1/8/2018");
    EXPECT_TRUE(GridEditingDone(Ledger, TGridKind::Deposits, Cells, 0, Entry));
    EXPECT_EQ(Entry->Price, 0);
    EXPECT_EQ(Entry->PriceFIAT, 0);
}

TEST(RowSelection, KeyboardAndMouseCases) {
    // The selection alone: the grid that owns it would show S.Current as its current row.
    TRowSelection S;
    S.RowCount = 10;
    S.VisibleRows = 4;
    S.MouseDown(2, false, false);
    S.MouseUp();
    S.MouseDown(5, false, true);
    EXPECT_EQ(S.SelectedRows, (std::vector<int>{2, 3, 4, 5}));
    S.KeyDown(TSelectionKey::Up, true);
    EXPECT_EQ(S.SelectedRows, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(S.Current, 4);
    EXPECT_TRUE(S.MayBecomeCurrent(S.Current));

    S.MouseDown(3, true, false); // Control toggles
    EXPECT_EQ(S.SelectedRows, (std::vector<int>{2, 4}));
    S.SelectSingleRow(7, true);
    S.MouseDown(7, true, false);
    EXPECT_TRUE(S.SelectedRows.empty());
    EXPECT_EQ(S.Current, -1);

    // A plain click collapses at release.
    S.SelectFromTo(1, 3);
    S.MouseDown(8, false, false);
    EXPECT_EQ(S.SelectedRows.size(), 3u);
    S.MouseUp();
    EXPECT_EQ(S.SelectedRows, (std::vector<int>{8}));

    S.SelectSingleRow(0, true);
    S.KeyDown(TSelectionKey::Up, false);
    EXPECT_EQ(S.SelectedRows, (std::vector<int>{0}));
    S.SelectSingleRow(9, true);
    S.KeyDown(TSelectionKey::Down, false);
    EXPECT_EQ(S.SelectedRows, (std::vector<int>{9}));
    S.KeyDown(TSelectionKey::PageUp, false);
    EXPECT_EQ(S.SelectedRows, (std::vector<int>{5}));
    S.KeyDown(TSelectionKey::Home, false);
    EXPECT_EQ(S.Current, 0);
    S.KeyDown(TSelectionKey::End, true);
    EXPECT_EQ(S.SelectedRows.size(), 10u);

    S.RowCount = 0;
    S.SelectAllRows();
    EXPECT_TRUE(S.SelectedRows.empty());
}
