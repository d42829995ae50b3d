#include "core/Ledger.h"

#include "support/FakeLedgerListener.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TTradeData> Entry(TDateTime Date, const char* Left = "BTC", const char* Right = "EUR",
                                  TExtended Qty = 1, TExtended Price = 0, bool IsBuyer = true) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Date = Date;
    T->SymbolLeft = QString::fromUtf8(Left);
    T->SymbolRight = QString::fromUtf8(Right);
    T->Qty = Qty;
    T->Price = Price;
    T->IsBuyer = IsBuyer;
    return T;
}

class LedgerTest : public ::testing::Test {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};

    std::vector<int> Ids() const {
        std::vector<int> Out;
        Ledger.TradesList.ForEach([&](int, const TTradeData* T) { Out.push_back(T->ID); });
        return Out;
    }
    bool Sorted() const {
        for (int I = 1; I < Ledger.TradesList.Count(); ++I)
            if (Ledger.TradesList[I - 1]->Date > Ledger.TradesList[I]->Date)
                return false;
        return true;
    }
    TExtended Qty(const char* Sym) const {
        const TCoinStatus* C = Ledger.FundsList.Find(QString::fromUtf8(Sym));
        return C ? C->Qty : -999;
    }
};

} // namespace

TEST_F(LedgerTest, InsertsAtDatePositionStartEndAndAmongEqualDates) {
    EXPECT_EQ(Ledger.AddTrade(Entry(10), false), 0);
    EXPECT_EQ(Ledger.AddTrade(Entry(20), false), 1);
    EXPECT_EQ(Ledger.AddTrade(Entry(5), false), 0);
    EXPECT_EQ(Ledger.AddTrade(Entry(30), false), 3);
    // Dates 5 10 20 30; three more entries at 20 land in front of the one the search probes first.
    EXPECT_EQ(Ledger.AddTrade(Entry(20), false), 2);
    EXPECT_EQ(Ledger.AddTrade(Entry(20), false), 2);
    EXPECT_EQ(Ledger.AddTrade(Entry(20), false), 2);
    EXPECT_TRUE(Sorted());
    EXPECT_TRUE(Ledger.Modified());

    EXPECT_EQ(Ledger.FindTradeByDate(0, Ledger.TradesList.Count() - 1, 20), 3);
    EXPECT_EQ(Ledger.FindTradeByDate(0, Ledger.TradesList.Count() - 1, 21), -1);
    TLedger Empty(Host);
    EXPECT_EQ(Empty.FindTradeByDate(0, -1, 20), -1);
    EXPECT_EQ(Empty.FindInsertIndex(0, -1, *Entry(20)), 0);
}

TEST_F(LedgerTest, LargeListsStaySortedInAnyInsertionOrder) {
    // Enough entries to span many storage blocks; reverse order and interleaved dates.
    for (int I = 5000; I > 0; --I)
        Ledger.AddTrade(Entry(I * 2), false);
    for (int I = 1; I <= 5000; I += 7)
        Ledger.AddTrade(Entry(I * 2 + 1), false);
    EXPECT_EQ(Ledger.TradesList.Count(), 5000 + 715);
    EXPECT_TRUE(Sorted());
    for (int I = 0; I < Ledger.TradesList.Count(); I += 97) {
        const PTradeData T = Ledger.TradesList[I];
        EXPECT_EQ(Ledger.TradesList.IndexOf(T), I);
    }
}

TEST_F(LedgerTest, UpdateTradeMovesEditedEntryAndReappliesIt) {
    for (int D : {1, 2, 2, 2, 3, 4})
        Ledger.AddTrade(Entry(D, "ETH", "EUR", 1, 10), false);
    const std::vector<int> Before = Ids();

    // Only the comment changes: the entry stays where it is.
    PTradeData Second = Ledger.TradesList[2];
    TTradeData Old = *Second;
    Second->Comment = QStringLiteral("note");
    Ledger.UpdateTrade(&Old, Second);
    EXPECT_EQ(Ids(), Before);

    // A later date moves it to its new position; holdings follow the new quantity.
    Old = *Second;
    Second->Date = 3.5;
    Second->Qty = 3;
    Ledger.UpdateTrade(&Old, Second);
    EXPECT_TRUE(Sorted());
    EXPECT_EQ(Ledger.TradesList[4], Second);
    EXPECT_EQ(Qty("ETH"), 8);
    EXPECT_EQ(Qty("EUR"), -80);
    EXPECT_GE(Host.HoldingsChanges, 1);
}

TEST_F(LedgerTest, HoldingsFollowApplyAndUnapplyExactly) {
    auto Buy = Entry(1, "ETH", "BTC", 2, 3);
    Buy->CommissionSymbol = QStringLiteral("BNB");
    Buy->CommissionQty = 0.01L;
    Ledger.AddTrade(std::move(Buy), false);
    EXPECT_EQ(Qty("ETH"), 2);
    EXPECT_EQ(Qty("BTC"), -6);
    EXPECT_EQ(Qty("BNB"), -0.01L);

    auto Deposit = Entry(2, "LTC", "EUR", 0.1L, 50);
    Deposit->IsDeposit = true;
    Deposit->CommissionSymbol = QStringLiteral("LTC");
    Deposit->CommissionQty = 5;
    const TTradeData& DepositRef = *Deposit;
    Ledger.AddTrade(std::move(Deposit), false);
    EXPECT_EQ(Qty("LTC"), 0.1L); // fees of transfers do not touch the holdings
    EXPECT_EQ(Qty("EUR"), -999); // nor does the FIAT side

    auto Sell = Entry(3, "ETH", "BTC", 2, 3.5L, false);
    const TTradeData& SellRef = *Sell;
    Ledger.AddTrade(std::move(Sell), false);
    EXPECT_EQ(Qty("ETH"), 0);
    EXPECT_FALSE(Ledger.FundsList.Find(QStringLiteral("ETH"))->Visible);
    EXPECT_EQ(Qty("BTC"), 1);

    Ledger.ApplyTrade(SellRef, -1, false);
    Ledger.ApplyTrade(DepositRef, -1, false);
    EXPECT_EQ(Qty("ETH"), 2);
    EXPECT_EQ(Qty("BTC"), -6);
    EXPECT_EQ(Qty("LTC"), 0);
    EXPECT_FALSE(Ledger.FundsList.Find(QStringLiteral("LTC"))->Visible);

    auto Withdrawal = Entry(4, "ETH", "EUR", 5, 0, false);
    Withdrawal->IsWithdrawal = true;
    Ledger.AddTrade(std::move(Withdrawal), true);
    EXPECT_EQ(Qty("ETH"), -3); // more than held: negative, kept, hidden
    EXPECT_FALSE(Ledger.FundsList.Find(QStringLiteral("ETH"))->Visible);
    EXPECT_EQ(Host.HoldingsChanges, 1);
}

TEST_F(LedgerTest, TotalsFollowKnownPricesAndEmptySymbolChangesNothing) {
    Ledger.AdjustFunds(QStringLiteral("BTC"), 1);
    TCoinStatus* Btc = Ledger.FundsList.Find(QStringLiteral("BTC"));
    Btc->PriceFIAT = 100;
    Btc->PriceBTC = 1;
    Ledger.AdjustFunds(QStringLiteral("BTC"), 0.5L);
    EXPECT_EQ(Ledger.TotalFIATValue, 50);
    EXPECT_EQ(Ledger.TotalBTCValue, 0.5L);
    Ledger.AdjustFunds(QString(), 7);
    EXPECT_EQ(Ledger.FundsList.Count(), 1u);
    EXPECT_EQ(Ledger.TotalFIATValue, 50);
}

TEST(CoinStatus, SmallValueNeedsAPrice) {
    TCoinStatus C(QStringLiteral("X"), 1);
    EXPECT_FALSE(C.IsSmallValue());
    C.PriceFIAT = 9.99L;
    EXPECT_TRUE(C.IsSmallValue());
    C.PriceFIAT = 10;
    EXPECT_FALSE(C.IsSmallValue());
}

TEST(TradeData, InitAndCommissionSymbol) {
    LastTradeId = 41;
    TTradeData A, B;
    A.Init();
    B.Init();
    EXPECT_EQ(A.ID, 42);
    EXPECT_EQ(B.ID, 43);
    EXPECT_TRUE(A.IsBuyer);
    EXPECT_GT(A.Modified, 40000);
    EXPECT_EQ(A.GetCommissionSymbol(), FIATCurrency());
    A.SymbolRight = QStringLiteral("BTC");
    EXPECT_EQ(A.GetCommissionSymbol(), QStringLiteral("BTC"));
    A.CommissionSymbol = QStringLiteral("BNB");
    EXPECT_EQ(A.GetCommissionSymbol(), QStringLiteral("BNB"));
}

TEST_F(LedgerTest, BusyGateDefersChangesUntilItOpens) {
    std::vector<int> Order;
    {
        TLedger::TBusyScope Outer(Ledger);
        {
            TLedger::TBusyScope Inner(Ledger);
            Ledger.WhenIdle([&] { Order.push_back(1); });
        }
        Ledger.WhenIdle([&] { Order.push_back(2); });
        EXPECT_TRUE(Order.empty());
    }
    EXPECT_EQ(Order, (std::vector<int>{1, 2}));
    EXPECT_EQ(Host.BusyChanges, (std::vector<bool>{true, false}));
    Ledger.WhenIdle([&] { Order.push_back(3); });
    EXPECT_EQ(Order.back(), 3);
}
