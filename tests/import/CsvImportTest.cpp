#include "import/CsvImport.h"
#include "import/HeaderNames.h"

#include "support/FakeLedgerListener.h"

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
    const TImportedRow Row =
        ImportCSVRow(R, 1, TGridKind::Deposits, Defaults(TGridKind::Deposits, QStringLiteral("Wallet")));
    ASSERT_TRUE(Row.Entry) << Row.Problem.toStdString();
    const TTradeData& E = *Row.Entry;
    EXPECT_TRUE(E.IsDeposit);
    EXPECT_TRUE(E.IsBuyer);
    EXPECT_EQ(E.SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(E.SymbolRight, QStringLiteral("EUR"));
    EXPECT_EQ(E.Qty, 0.5L);
    EXPECT_EQ(E.Date, EncodeDateTime(QDate(2018, 1, 5), QTime(10, 0)));
    EXPECT_EQ(E.Timestamp, 1515146400000);
    EXPECT_EQ(E.Exchange, QStringLiteral("Wallet"));
    EXPECT_EQ(E.Comment, QStringLiteral("moved"));
    EXPECT_EQ(E.OrderId, QString());
}

// Every row either makes the entry it means or is refused with words naming the cell.
TEST(CSVImport, TradeRowsMakeWhatTheyMeanOrSayWhyNot) {
    struct Case {
        const char* Line; // Trade ID;Date;Buy / Sell;Pair;Quantity;Price;Fee;Exchange;Fee currency
        const char* Problem;
        bool Buyer = false;
        const char* Left = "";
        const char* Right = "";
        const char* FeeSym = "";
        TExtended Fee = 0;
    };
    const Case Cases[] = {
        {"1;2018-01-05;yes;ETH/BTC;2;0.05;0.001 BNB;X;BNB", "", true, "ETH", "BTC", "BNB", 0.001L},
        {"2;2018-01-05;BUY;BTCUSDT;1;9000;0.5;X;", "", true, "BTC", "USDT", "USDT", 0.5L},
        {"3;2018-01-05;sell;LTCBTC;1;0.02;;X;", "", false, "LTC", "BTC", "BTC", 0},
        {"4;2018-01-05;false;LTCBTC;1;0.02;;X;", "", false, "LTC", "BTC", "BTC", 0},
        {"5;2018-01-05;LIMIT_BUY;LTC/BTC;1;0.02;0.1;X;BNB", "", true, "LTC", "BTC", "BNB", 0.1L},
        {"6;2018-01-05;Market sell;LTC/BTC;1;0.02;;X;", "", false, "LTC", "BTC", "BTC", 0},
        {"7;2018-01-05;;LTCBTC;1;0.02;;X;", "no side (Buy or Sell)"},
        {"8;2018-01-05;maybe;LTCBTC;1;0.02;;X;", "side not understood (\"maybe\")"},
        {"9;2018-01-05;Buy;LTCBTC;;0.02;;X;", "no quantity"},
        {"10;2018-01-05;Buy;LTCBTC;abc;0.02;;X;", "quantity not a number (\"abc\")"},
        {"11;2018-01-05;Buy;LTCBTC;-5;0.02;;X;", "quantity not above 0 (\"-5\")"},
        {"12;2018-01-05;Buy; / 5;1;0.02;;X;", "pair not understood (\"/ 5\")"},
        // Which side of a dash is the quote differs between exchanges: not guessed.
        {"17;2018-01-05;Buy;BTC-LTC;1;0.02;;X;", "pair not understood (\"BTC-LTC\")"},
        {"13;31.02.2021;Buy;LTCBTC;1;0.02;;X;", "date not understood (\"31.02.2021\")"},
        {"14;;Buy;LTCBTC;1;0.02;;X;", "no date"},
        {"15;2018-01-05;Buy;LTCBTC;1;;;X;", "no price"},
        {"16;2018-01-05;Buy;LTCBTC;1;0.02;lots;X;", "fee not a number (\"lots\")"},
    };
    QString Text;
    for (const Case& C : Cases)
        Text += QString::fromUtf8(C.Line) + QStringLiteral("\r\n");
    TCSVReader R;
    ASSERT_TRUE(R.LoadText(Text));
    TImportAssignment A = Defaults(TGridKind::Trades);
    A.IgnoreHeader = false;
    for (int Row = 0; Row < static_cast<int>(std::size(Cases)); ++Row) {
        const Case& C = Cases[Row];
        const TImportedRow Got = ImportCSVRow(R, Row, TGridKind::Trades, A);
        EXPECT_EQ(Got.Problem, QString::fromUtf8(C.Problem)) << C.Line;
        ASSERT_EQ(Got.Entry != nullptr, *C.Problem == 0) << C.Line;
        if (!Got.Entry)
            continue;
        const TTradeData& E = *Got.Entry;
        EXPECT_EQ(E.IsBuyer, C.Buyer) << C.Line;
        EXPECT_EQ(E.SymbolLeft, QString::fromUtf8(C.Left)) << C.Line;
        EXPECT_EQ(E.SymbolRight, QString::fromUtf8(C.Right)) << C.Line;
        EXPECT_EQ(E.CommissionSymbol, QString::fromUtf8(C.FeeSym)) << C.Line;
        EXPECT_EQ(E.CommissionQty, C.Fee) << C.Line;
        EXPECT_EQ(E.OrderId, QString::number(Row + 1));
        EXPECT_EQ(E.Comment, QString()); // trades offer no comment
    }
}

TEST(CSVImport, SymbolsOfDepositsAreCoinCodes) {
    TCSVReader R;
    ASSERT_TRUE(R.LoadText(QStringLiteral("2018-01-05;5;1\r\n2018-01-05;;1\r\n2018-01-05;1INCH;1\r\n")));
    TImportAssignment A = Defaults(TGridKind::Withdrawals);
    EXPECT_EQ(ImportCSVRow(R, 0, TGridKind::Withdrawals, A).Problem,
              QStringLiteral("symbol not understood (\"5\")"));
    EXPECT_EQ(ImportCSVRow(R, 1, TGridKind::Withdrawals, A).Problem, QStringLiteral("no symbol"));
    const TImportedRow Coin = ImportCSVRow(R, 2, TGridKind::Withdrawals, A);
    ASSERT_TRUE(Coin.Entry);
    EXPECT_TRUE(Coin.Entry->IsWithdrawal);
    EXPECT_FALSE(Coin.Entry->IsBuyer);
}

TEST(CSVImport, SummaryNamesSkippedRowsAndTheSameFileAddsNothingTwice) {
    TCSVReader R;
    // Two equal fills in one second (both real), one refused row, a row of empty cells.
    ASSERT_TRUE(R.LoadText(QStringLiteral("Date;Symbol;Quantity;Exchange;Comment\r\n"
                                          "2018-01-05 10:00;BTC;1;;\r\n"
                                          "2018-01-05 10:00;BTC;1;;\r\n"
                                          "2018-01-06;ETH;;;\r\n"
                                          ";;;;\r\n"
                                          "2018-01-07;LTC;2;;\r\n")));
    TFakeListener Host;
    TLedger Ledger(Host);
    const TImportAssignment A = Defaults(TGridKind::Deposits, QStringLiteral("Wallet"));
    TImportSummary First = ImportCSVRows(Ledger, R, TGridKind::Deposits, A, {});
    EXPECT_EQ(First.Text(), QStringLiteral("Added 3 entries; 1 row skipped: row 4 no quantity"));
    EXPECT_EQ(Ledger.TradesList.Count(), 3);
    const TImportSummary Again = ImportCSVRows(Ledger, R, TGridKind::Deposits, A, {});
    EXPECT_EQ(Again.Text(),
              QStringLiteral("Added 0 entries; 3 already held; 1 row skipped: row 4 no quantity"));
    EXPECT_EQ(Ledger.TradesList.Count(), 3);

    // The header read as data is named like any other row; no assignment at all adds nothing.
    TImportAssignment WithHeader = A;
    WithHeader.IgnoreHeader = false;
    const TImportSummary Header = ImportCSVRows(Ledger, R, TGridKind::Deposits, WithHeader, {});
    ASSERT_FALSE(Header.Skipped.empty());
    EXPECT_EQ(Header.Skipped.front().Row, 1);
    EXPECT_EQ(Header.Skipped.front().Reason, QStringLiteral("date not understood (\"Date\")"));
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Deposits, TImportAssignment{}, {}).Added, 0);
    EXPECT_EQ(Ledger.TradesList.Count(), 3);
}

TEST(CSVImport, TradeIdsAreHeldPerExchangeWhateverTheContent) {
    TCSVReader R;
    ASSERT_TRUE(R.LoadText(QStringLiteral("a1;2018-01-05;buy;ETH/BTC;2;0.05;;Kraken\r\n")));
    TFakeListener Host;
    TLedger Ledger(Host);
    const TImportAssignment A = Defaults(TGridKind::Trades);
    TImportAssignment NoHeader = A;
    NoHeader.IgnoreHeader = false;
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Trades, NoHeader, {}).Added, 1);
    Ledger.TradesList[0]->Qty = 3; // corrected by hand since
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Trades, NoHeader, {}).Held, 1);
    // The same id at another exchange is another trade.
    ASSERT_TRUE(R.LoadText(QStringLiteral("a1;2018-01-05;buy;ETH/BTC;1;0.05;;Binance\r\n")));
    EXPECT_EQ(ImportCSVRows(Ledger, R, TGridKind::Trades, NoHeader, {}).Added, 1);
}

TEST(CSVImport, TextsFindTheirDelimiterAndHeadersTheirFields) {
    const struct {
        const char* Text;
        const char* Delimiter;
    } Delimiters[] = {
        {"Date,Pair,Side\r\n2021-03-01,BTC/EUR,buy\r\n", ","},
        {"Date;Pair;Side\r\n2021-03-01;BTC/EUR;buy\r\n", ";"},
        {"Date\tPair\tSide\r\n2021-03-01\tBTC/EUR\tbuy\r\n", "\t"},
        // Commas inside quotes and decimal commas do not outvote the real delimiter.
        {"\"Date\";\"Amount\"\r\n\"2021-03-01\";\"1,5\"\r\n\"2021-03-02\";\"2,5\"\r\n", ";"},
        {"Date,Amount\r\n2021-03-01,\"1,234.5\"\r\n", ","},
        {"one column only\r\n", ""},
        // Lines of text before the header do not decide, whatever their first line holds.
        {"Account statement; made 2021-03-05\r\nUser,someone@example.com,5a4f\r\n"
         "Timestamp,Transaction Type,Asset,Quantity Transacted,Spot Price Currency\r\n"
         "2021-03-01T12:34:56Z,Buy,BTC,0.00241,EUR\r\n2021-03-02T08:00:00Z,Sell,BTC,0.001,EUR\r\n",
         ","},
    };
    for (const auto& C : Delimiters)
        EXPECT_EQ(DetectDelimiter(QString::fromUtf8(C.Text)), QString::fromUtf8(C.Delimiter)) << C.Text;

    const QStringList Trades = ImportFields(TGridKind::Trades);
    const QHash<QString, int> Named =
        AssignByHeader({QStringLiteral("Date(UTC)"), QStringLiteral("Market"), QStringLiteral("Type"),
                        QStringLiteral("Price"), QStringLiteral("Amount"), QStringLiteral("Total"),
                        QStringLiteral("Fee"), QStringLiteral("Fee Coin")},
                       Trades);
    const QHash<QString, int> Expected{{QStringLiteral("Date"), 0},        {QStringLiteral("Pair"), 1},
                                       {QStringLiteral("Buy / Sell"), 2},  {QStringLiteral("Price"), 3},
                                       {QStringLiteral("Quantity"), 4},    {QStringLiteral("Fee"), 6},
                                       {QStringLiteral("Fee currency"), 7}};
    EXPECT_EQ(Named, Expected);
    EXPECT_EQ(
        AssignByHeader({QStringLiteral("Coin"), QStringLiteral("Amount")}, ImportFields(TGridKind::Deposits))
            .value(QStringLiteral("Symbol"), -1),
        0);
    // A first row of data names nothing.
    EXPECT_TRUE(
        AssignByHeader({QStringLiteral("2021-03-01"), QStringLiteral("BTC"), QStringLiteral("1")}, Trades)
            .isEmpty());
}
