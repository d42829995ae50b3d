#include "import/CSVImport.h"

#include "support/FakeHost.h"

#include <gtest/gtest.h>

namespace {
TImportAssignment Defaults(TGridKind Kind, const QString& Exchange = QString()) {
    TImportAssignment A;
    const QStringList Fields = ImportFields(Kind);
    for (int I = 0; I < Fields.size(); ++I)
        A.AssignedFields.insert(Fields[I], I);
    A.ExchangeText = Exchange;
    return A;
}
} // namespace

TEST(CSVImport, DepositRow) {
    SetFIATCurrency(QStringLiteral("EUR"));
    TCSVReader R;
    ASSERT_TRUE(R.LoadText(
        QStringLiteral("Date;Symbol;Quantity;Exchange;Comment\r\n2018-01-05 10:00;BTC;0.5;;moved")));
    const auto E =
        ImportCSVRow(R, 1, TGridKind::Deposits, Defaults(TGridKind::Deposits, QStringLiteral("Wallet")));
    EXPECT_TRUE(E->IsDeposit);
    EXPECT_TRUE(E->IsBuyer);
    EXPECT_EQ(E->SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(E->SymbolRight, QStringLiteral("EUR"));
    EXPECT_EQ(E->Qty, 0.5L);
    EXPECT_EQ(E->Date, EncodeDateTime(QDate(2018, 1, 5), QTime(10, 0)));
    EXPECT_EQ(E->Timestamp, 1515146400000);
    EXPECT_EQ(E->Exchange, QStringLiteral("Wallet"));
    EXPECT_EQ(E->Comment, QStringLiteral("moved"));
    EXPECT_EQ(E->OrderId, QString());
}

TEST(CSVImport, TradeRowsSidesPairsAndFees) {
    TCSVReader R;
    ASSERT_TRUE(R.LoadText(QStringLiteral("1;2018-01-05;yes;ETH/BTC;2;0.05;0.001 BNB;X\r\n"
                                          "2;2018-01-05;BUY;BTCUSDT;1;9000;0.5;X\r\n"
                                          "3;2018-01-05;sell;LTCBTC;1;0.02;;X\r\n"
                                          "4;2018-01-05;false;LTCBTC;1;0.02;;X\r\n"
                                          "5;2018-01-05;;LTCBTC;1;0.02;;X\r\n"
                                          "6;2018-01-05;Buy;LTCBTC;;0.02;;X\r\n"
                                          "7;2018-01-05;Buy;LTCBTC;abc;0.02;;X")));
    TImportAssignment A = Defaults(TGridKind::Trades);
    A.IgnoreHeader = false;
    struct Case {
        bool Buyer;
        const char* Left;
        const char* Right;
        const char* FeeSym;
        TExtended Fee;
    };
    const Case Cases[] = {{true, "ETH", "BTC", "BNB", 0.001L},
                          {true, "BTC", "USDT", "USDT", 0.5L},
                          {false, "LTC", "BTC", "BTC", 0},
                          {false, "LTC", "BTC", "BTC", 0},
                          {false, "LTC", "BTC", "BTC", 0}};
    for (int Row = 0; Row < 5; ++Row) {
        const auto E = ImportCSVRow(R, Row, TGridKind::Trades, A);
        const Case& C = Cases[Row];
        EXPECT_EQ(E->IsBuyer, C.Buyer) << Row;
        EXPECT_EQ(E->SymbolLeft, QString::fromUtf8(C.Left)) << Row;
        EXPECT_EQ(E->SymbolRight, QString::fromUtf8(C.Right)) << Row;
        EXPECT_EQ(E->CommissionSymbol, QString::fromUtf8(C.FeeSym)) << Row;
        EXPECT_EQ(E->CommissionQty, C.Fee) << Row;
        EXPECT_EQ(E->OrderId, QString::number(Row + 1));
        EXPECT_EQ(E->Comment, QString()); // trades offer no comment
    }
    TFakeHost Host;
    TLedger Ledger(Host);
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Trades, A, {}), 7);
    EXPECT_EQ(Ledger.TradesList.Count(), 5); // empty and letter quantities are not imported
    ImportCSVRows(Ledger, R, TGridKind::Trades, A, {});
    EXPECT_EQ(Ledger.TradesList.Count(), 10); // no duplicate check
}

TEST(CSVImport, HeaderRowsAndEmptyAssignments) {
    TCSVReader R;
    ASSERT_TRUE(R.LoadText(QStringLiteral("Date;Symbol;Quantity\r\n2018-01-05;BTC;1")));
    TFakeHost Host;
    TLedger Ledger(Host);
    TImportAssignment A = Defaults(TGridKind::Deposits);
    A.IgnoreHeader = false; // the header row reads "Quantity" as its quantity: 0, discarded
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Deposits, A, {}), 2);
    EXPECT_EQ(Ledger.TradesList.Count(), 1);
    TImportAssignment None;
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Deposits, None, {}), 1);
    EXPECT_EQ(Ledger.TradesList.Count(), 1);
    ASSERT_TRUE(R.LoadText(QStringLiteral("Date;Symbol;Quantity")));
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Deposits, Defaults(TGridKind::Deposits), {}), 0);
}
