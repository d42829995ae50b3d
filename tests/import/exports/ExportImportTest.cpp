#include "import/exports/ExportImport.h"
#include "import/exports/ExportCells.h"
#include "reports/IncomeMarks.h"

#include "support/EntryText.h"
#include "support/FakeLedgerListener.h"
#include "util/FileIO.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
// Exports as the exchanges write them: header versions, byte-order marks, quoting, units, times.
const char* const BinanceOld =
    "\xEF\xBB\xBF\"Date(UTC)\",\"Pair\",\"Side\",\"Price\",\"Executed\",\"Amount\",\"Fee\"\r\n"
    "\"2021-03-01 12:00:00\",\"DOGEUSDT\",\"BUY\",\"0.05\",\"500DOGE\",\"25USDT\",\"0.5DOGE\"\r\n"
    "\"2021-03-02 08:30:15\",\"BTCUSDT\",\"SELL\",\"49,000.5\",\"0.02BTC\",\"980.01USDT\","
    "\"0.00075BNB\"\r\n";
const char* const BinanceNew = "Date(UTC),Pair,Base Asset,Quote Asset,Type,Price,Amount,Total,Fee,Fee Coin\n"
                               "2023-05-01 08:00:00,ETHBTC,ETH,BTC,SELL,0.0651,1.5,0.09765,0.0000976,BTC\n";
const char* const KrakenTradesCsv =
    "\"txid\",\"ordertxid\",\"pair\",\"time\",\"type\",\"ordertype\",\"price\",\"cost\",\"fee\",\"vol\","
    "\"margin\","
    "\"misc\",\"ledgers\"\n"
    "\"TQH4VX-ZH2KU-PAYVZY\",\"OQCLML-BW3P3-BUCMWZ\",\"XXBTZEUR\",\"2021-03-01 "
    "12:34:56.1234\",\"buy\",\"limit\","
    "40000.00000,4000.00000,6.40000,0.10000000,0.00000,\"\",\"LXXURB-ITI7S-CXVERS,LTCSUR-IYD7A-LFLRVO\"\n"
    "\"T5SVZE-4HBQP-UZBJHT\",\"O2TJZH-IPFOR-5W4PTX\",\"XETHXXBT\",\"2021-03-02 "
    "07:00:01.0001\",\"sell\",\"market\","
    "0.03300,0.06600,0.00010,2.00000000,0.00000,\"\",\"L6WM7G-CCC3E-KULNPV,LJQHT7-HZRD5-HGQF4T\"\n"
    "\"TXXXXX-00000-000000\",\"OYYYYY-00000-000000\",\"DOTUSD\",\"2021-03-03 09:15:00.5\",\"buy\",\"limit\","
    "35.0000,350.0000,0.5600,10.00000000,0.00000,\"\",\"\"\n";
const char* const BittrexOld =
    "OrderUuid,Exchange,Type,Quantity,Limit,CommissionPaid,Price,Opened,Closed\r\n"
    "a1b2c3d4-0000-1111-2222-333344445555,BTC-LTC,LIMIT_BUY,10.00000000,0.00400000,"
    "0.00010000,0.04000000,3/1/2021 12:34:56 PM,3/1/2021 12:40:00 PM\r\n";
const char* const BittrexNew =
    "Uuid,Exchange,TimeStamp,OrderType,Limit,Quantity,QuantityRemaining,Commission,Price,PricePerUnit,"
    "IsConditional,Condition,ConditionTarget,ImmediateOrCancel,Closed\r\n"
    "f00d0000-0000-1111-2222-333344445555,BTC-LTC,3/2/2021 1:00:00 AM,LIMIT_SELL,0.00500000,10.00000000,"
    "4.00000000,0.00007500,0.03000000,0.00500000,False,NONE,0.00000000,False,3/2/2021 1:05:00 AM\r\n"
    "0ff00000-0000-1111-2222-333344445555,USDT-BTC,3/3/2021 1:00:00 AM,LIMIT_BUY,40000,1.00000000,"
    "1.00000000,0,0,0,False,NONE,0,False,3/3/2021 1:05:00 AM\r\n";

std::int64_t UnixSeconds(int Y, int M, int D, int H, int Mi, int S) {
    return QDateTime(QDate(Y, M, D), QTime(H, Mi, S), QTimeZone::utc()).toSecsSinceEpoch();
}

QString Number(TExtended V) {
    return QString::number(static_cast<double>(V), 'g', 12);
}

// The entries in time order, each described on a line of its own; income ends with its kind in brackets.
std::string Described(const TConvertedExport& Got) {
    std::vector<const TTradeData*> Sorted;
    for (const auto& E : Got.Entries)
        Sorted.push_back(E.get());
    std::stable_sort(Sorted.begin(), Sorted.end(),
                     [](const TTradeData* A, const TTradeData* B) { return A->Timestamp < B->Timestamp; });
    QStringList Out;
    for (const TTradeData* E : Sorted) {
        Out << Describe(*E);
        for (const auto& [Id, Kind] : Got.Income)
            if (Id == E->ID)
                Out.last() += QStringLiteral(" [%1]").arg(IncomeKindName(Kind));
    }
    return Out.join(u'\n').toStdString();
}

std::string Lines(std::initializer_list<const char*> Texts) {
    std::string Out;
    for (const char* T : Texts)
        Out += (Out.empty() ? "" : "\n") + std::string(T);
    return Out;
}

std::string SkippedRows(const TConvertedExport& Got) {
    QStringList Out;
    for (const TSkippedRow& S : Got.Skipped)
        Out << QStringLiteral("row %1 %2").arg(S.Row).arg(S.Reason);
    return Out.join(u'\n').toStdString();
}

TConvertedExport Convert(const char* Bytes, QString* Name = nullptr) {
    const QString Text = TCSVReader::DecodeText(QByteArray(Bytes));
    const TRecognisedExport Export = RecogniseExport(Text);
    if (Name)
        *Name = Export.Format ? Export.Format->Name : QString();
    QString Problem;
    return ConvertExport(Text, Export, Problem);
}
} // namespace

TEST(ExportImport, EachExportMakesTheEntriesItsRowsMean) {
    struct Expected {
        const char* Left;
        const char* Right;
        bool Buyer;
        TExtended Qty, Price, Fee;
        const char* FeeSym;
        std::int64_t Utc;
        const char* Id;
    };
    struct Case {
        const char* Name;
        const char* File;
        const char* Format;
        std::vector<Expected> Entries;
        std::vector<int> SkippedRows;
    };
    const Case Cases[] = {
        {"Binance, units in the cells",
         BinanceOld,
         "Binance trade history",
         {{"DOGE", "USDT", true, 500, 0.05L, 0.5L, "DOGE", UnixSeconds(2021, 3, 1, 12, 0, 0), ""},
          {"BTC", "USDT", false, 0.02L, 49000.5L, 0.00075L, "BNB", UnixSeconds(2021, 3, 2, 8, 30, 15), ""}},
         {}},
        {"Binance, coins in columns",
         BinanceNew,
         "Binance trade history",
         {{"ETH", "BTC", false, 1.5L, 0.0651L, 0.0000976L, "BTC", UnixSeconds(2023, 5, 1, 8, 0, 0), ""}},
         {}},
        {"Kraken trades",
         KrakenTradesCsv,
         "Kraken trades export",
         {{"BTC", "EUR", true, 0.1L, 40000, 6.4L, "EUR", UnixSeconds(2021, 3, 1, 12, 34, 56),
           "TQH4VX-ZH2KU-PAYVZY"},
          {"ETH", "BTC", false, 2, 0.033L, 0.0001L, "BTC", UnixSeconds(2021, 3, 2, 7, 0, 1),
           "T5SVZE-4HBQP-UZBJHT"},
          {"DOT", "USD", true, 10, 35, 0.56L, "USD", UnixSeconds(2021, 3, 3, 9, 15, 0),
           "TXXXXX-00000-000000"}},
         {}},
        {"Bittrex, older version",
         BittrexOld,
         "Bittrex order history",
         {{"LTC", "BTC", true, 10, 0.004L, 0.0001L, "BTC", UnixSeconds(2021, 3, 1, 12, 40, 0),
           "a1b2c3d4-0000-1111-2222-333344445555"}},
         {}},
        // The filled 6 of 10 ordered; an order that filled nothing is named, not entered.
        {"Bittrex, later version",
         BittrexNew,
         "Bittrex order history",
         {{"LTC", "BTC", false, 6, 0.005L, 0.000075L, "BTC", UnixSeconds(2021, 3, 2, 1, 5, 0),
           "f00d0000-0000-1111-2222-333344445555"}},
         {3}},
    };
    for (const Case& C : Cases) {
        QString Name;
        const TConvertedExport Got = Convert(C.File, &Name);
        EXPECT_EQ(Name, QString::fromUtf8(C.Format)) << C.Name;
        ASSERT_EQ(Got.Entries.size(), C.Entries.size()) << C.Name;
        for (size_t I = 0; I < C.Entries.size(); ++I) {
            const TTradeData& E = *Got.Entries[I];
            const Expected& X = C.Entries[I];
            EXPECT_EQ(E.SymbolLeft, QString::fromUtf8(X.Left)) << C.Name << ' ' << I;
            EXPECT_EQ(E.SymbolRight, QString::fromUtf8(X.Right)) << C.Name << ' ' << I;
            EXPECT_EQ(E.IsBuyer, X.Buyer) << C.Name << ' ' << I;
            EXPECT_EQ(E.Qty, X.Qty) << C.Name << ' ' << I;
            EXPECT_NEAR(static_cast<double>(E.Price), static_cast<double>(X.Price), 1e-12)
                << C.Name << ' ' << I;
            EXPECT_EQ(E.CommissionQty, X.Fee) << C.Name << ' ' << I;
            EXPECT_EQ(E.CommissionSymbol, QString::fromUtf8(X.FeeSym)) << C.Name << ' ' << I;
            EXPECT_EQ(E.Timestamp, X.Utc * 1000) << C.Name << ' ' << I;
            // Dated in local time, as the connectors date their entries.
            EXPECT_EQ(E.Date, UTCToLocal(UnixSecondsToDateTime(X.Utc))) << C.Name << ' ' << I;
            EXPECT_EQ(E.OrderId, QString::fromUtf8(X.Id)) << C.Name << ' ' << I;
            EXPECT_FALSE(E.IsDeposit || E.IsWithdrawal);
        }
        std::vector<int> Skipped;
        for (const TSkippedRow& S : Got.Skipped)
            Skipped.push_back(S.Row);
        EXPECT_EQ(Skipped, C.SkippedRows) << C.Name;
    }
}

// Kraken's ledger: deposits, withdrawals (with their fee) and staking rewards become entries; trade legs
// are left to trades.csv, moves between the user's own Kraken accounts are no entries, and what cannot
// be read yet is named.
TEST(ExportImport, KrakenLedgersGiveMovementsAndLeaveTradesToTheTradesExport) {
    const char* const Ledgers =
        "\"txid\",\"refid\",\"time\",\"type\",\"subtype\",\"aclass\",\"asset\",\"amount\",\"fee\","
        "\"balance\"\n"
        "\"LA1\",\"QA1\",\"2021-03-01 "
        "10:00:00\",\"deposit\",\"\",\"currency\",\"ZEUR\",1000.0000,0.0000,1000.0000\n"
        "\"LA2\",\"TQH4VX\",\"2021-03-01 12:34:56\",\"trade\",\"\",\"currency\",\"ZEUR\",-4000.0000,6.4000,"
        "-3006.4000\n"
        "\"LA3\",\"TQH4VX\",\"2021-03-01 12:34:56\",\"trade\",\"\",\"currency\",\"XXBT\",0.1000000000,"
        "0.0000000000,0.1000000000\n"
        "\"LA4\",\"SA1\",\"2021-03-05 00:10:00\",\"staking\",\"\",\"currency\",\"DOT.S\",0.0512340000,"
        "0.0000000000,10.0512340000\n"
        "\"LA5\",\"WA1\",\"2021-03-06 09:00:00\",\"withdrawal\",\"\",\"currency\",\"XXBT\",-0.0500000000,"
        "0.0002000000,0.0498000000\n"
        "\"LA6\",\"MA1\",\"2021-03-07 "
        "09:00:00\",\"transfer\",\"spottostaking\",\"currency\",\"DOT\",-10.0000000000,"
        "0.0000000000,0.0000000000\n"
        "\"LA7\",\"PA1\",\"2021-03-08 09:00:00\",\"spend\",\"\",\"currency\",\"ZEUR\",-100.0000,1.5000,"
        "-107.9000\n"
        "\"LA8\",\"PA1\",\"2021-03-08 09:00:00\",\"receive\",\"\",\"currency\",\"XXBT\",0.0025000000,"
        "0.0000000000,0.0523000000\n"
        "\"LA9\",\"PA2\",\"2021-03-09 09:00:00\",\"receive\",\"\",\"currency\",\"XETH\",0.1000000000,"
        "0.0000000000,0.1000000000\n";
    SetFIATCurrency(QStringLiteral("EUR"));
    QString Name;
    const TConvertedExport Got = Convert(Ledgers, &Name);
    EXPECT_EQ(Name, QStringLiteral("Kraken ledgers export"));
    EXPECT_EQ(Described(Got),
              Lines({"deposit 1000 EUR, 2021-03-01 10:00:00, Kraken, id LA1",
                     "deposit 0.051234 DOT, 2021-03-05 00:10:00, Kraken, id LA4, Staking reward [staking]",
                     "withdrawal 0.05 BTC, fee 0.0002 BTC, 2021-03-06 09:00:00, Kraken, id LA5",
                     // the app's purchase: 100 EUR spent plus a 1.5 EUR fee for 0.0025 BTC
                     "buy 0.0025 BTC/EUR at 40000, fee 1.5 EUR, 2021-03-08 09:00:00, Kraken, id PA1"}));
    EXPECT_EQ(SkippedRows(Got), Lines({"row 10 trade rows at 2021-03-09 09:00:00 are not one coin "
                                       "for another (ETH)"}));
    TFakeListener Host;
    TLedger Ledger(Host);
    EXPECT_EQ(
        AddExportEntries(Ledger, Convert(Ledgers)).Text(),
        QStringLiteral("Added 4 entries; 2 left alone: trade rows, which trades.csv holds; 1 left alone: "
                       "moves between your own Kraken accounts; 1 row skipped: row 10 trade rows at "
                       "2021-03-09 09:00:00 are not one coin for another (ETH)"));
}

// Bitfinex lets the user choose the order of a report's dates. The whole file decides: a date that
// reads only one way (the other before Bitfinex opened, or no day at all) settles it; when every date
// reads both ways, nothing is converted and the order is asked, never guessed.
TEST(ExportImport, BitfinexDatesReadInTheOrderTheFileShows) {
    struct TCase {
        const char* Name;
        std::vector<const char*> Dates;
        TDateOrder Given;
        const char* FirstDay; // of the first row; empty: the order is asked
    };
    const TCase Cases[] = {
        {"a date that reads only day first",
         {"15-06-21 10:00:00", "05-06-13 10:00:00"},
         TDateOrder::Undecided,
         "2021-06-15"},
        {"a date that reads only year first",
         {"15-06-21 10:00:00", "13-06-05 10:00:00"},
         TDateOrder::Undecided,
         "2015-06-21"},
        {"every date reads both ways", {"15-06-21 10:00:00", "16-06-21 10:00:00"}, TDateOrder::Undecided, ""},
        {"dates that contradict each other",
         {"05-06-13 10:00:00", "13-06-05 10:00:00"},
         TDateOrder::Undecided,
         ""},
        {"the order said: day first",
         {"15-06-21 10:00:00", "16-06-21 10:00:00"},
         TDateOrder::DayFirst,
         "2021-06-15"},
        {"the order said: year first", {"15-06-21 10:00:00"}, TDateOrder::YearFirst, "2015-06-21"},
        {"four-digit years", {"2021-06-15 10:00:00"}, TDateOrder::Undecided, "2021-06-15"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QByteArray File = "#,PAIR,AMOUNT,PRICE,FEE,FEE PERC,FEE CURRENCY,DATE,ORDER ID\n";
        int Id = 1;
        for (const char* Date : C.Dates)
            File += QByteArray::number(Id++) + ",BTC/USD,0.1,40000,-4,-0.2%,USD," + Date + ",9\n";
        const QString Text = TCSVReader::DecodeText(File);
        TRecognisedExport Export = RecogniseExport(Text);
        ASSERT_NE(Export.Format, nullptr);
        Export.DateOrder = C.Given;
        QString Problem;
        const TConvertedExport Got = ConvertExport(Text, Export, Problem);
        EXPECT_EQ(Problem, QString());
        if (!*C.FirstDay) {
            EXPECT_TRUE(Got.DateOrderNeeded);
            EXPECT_TRUE(Got.Entries.empty());
            EXPECT_EQ(Got.DateExample.toStdString(), C.Dates[0]);
            continue;
        }
        EXPECT_FALSE(Got.DateOrderNeeded);
        ASSERT_EQ(Got.Entries.size(), C.Dates.size());
        EXPECT_EQ(
            QDateTime::fromMSecsSinceEpoch(Got.Entries[0]->Timestamp, Qt::UTC).date().toString(Qt::ISODate),
            QString::fromLatin1(C.FirstDay));
    }
    EXPECT_EQ(
        DateOrderQuestion(QStringLiteral("15-06-21 10:00:00")),
        QStringLiteral("The dates of this file can be read day first or year first: is 15-06-21 15 June 2021 "
                       "or 21 June 2015?"));
}

// Kraken lists a deposit twice: while pending, without a txid and with an empty balance, and again once
// credited. The pending row is left alone and counted; the deposit is held once, under its own id.
TEST(ExportImport, KrakenLedgersLeaveAPendingDepositsRowAlone) {
    const char* const Ledgers =
        "\"txid\",\"refid\",\"time\",\"type\",\"subtype\",\"aclass\",\"asset\",\"wallet\",\"amount\","
        "\"fee\",\"balance\"\n"
        "\"\",\"QD2\",\"2021-03-02 08:00:00\",\"deposit\",\"\",\"currency\",\"XXBT\",\"spot / main\","
        "0.5000000000,0.0000000000,\"\"\n"
        "\"LD2\",\"QD2\",\"2021-03-02 08:05:00\",\"deposit\",\"\",\"currency\",\"XXBT\",\"spot / main\","
        "0.5000000000,0.0000000000,0.5000000000\n"
        "\"\",\"QD3\",\"2021-03-03 08:00:00\",\"deposit\",\"\",\"currency\",\"ZEUR\",\"spot / main\","
        "100.0000,0.0000,\"\"\n";
    SetFIATCurrency(QStringLiteral("EUR"));
    const TConvertedExport Got = Convert(Ledgers);
    EXPECT_EQ(Described(Got), Lines({"deposit 0.5 BTC, 2021-03-02 08:05:00, Kraken, id LD2"}));
    TFakeListener Host;
    TLedger Ledger(Host);
    EXPECT_EQ(AddExportEntries(Ledger, Convert(Ledgers)).Text(),
              QStringLiteral("Added 1 entry; 2 left alone: pending rows, which come again once credited"));
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 0.5L);
}

// Binance's wallet statement writes each change of a balance as a row; a trade is its rows at one
// second of one account.
TEST(ExportImport, BinanceStatementGivesMovementsAndTradesFromTheirRows) {
    const char* const Statement =
        "User_ID,UTC_Time,Account,Operation,Coin,Change,Remark\r\n"
        "12345678,2022-01-03 09:00:00,Spot,Deposit,EUR,500.00000000,\r\n"
        "12345678,2022-01-03 10:15:30,Spot,Transaction Spend,EUR,-400.00000000,\r\n"
        "12345678,2022-01-03 10:15:30,Spot,Transaction Buy,BTC,0.01000000,\r\n"
        "12345678,2022-01-03 10:15:30,Spot,Transaction Fee,BTC,-0.00001000,\r\n"
        "12345678,2022-01-04 11:00:00,Spot,Sell,ETH,-0.50000000,\r\n"
        "12345678,2022-01-04 11:00:00,Spot,Buy,USDT,1500.00000000,\r\n"
        "12345678,2022-01-04 11:00:00,Spot,Fee,BNB,-0.00300000,\r\n"
        "12345678,2022-01-05 00:00:00,Earn,Simple Earn Flexible Interest,USDT,0.12345678,\r\n"
        "12345678,2022-01-06 12:00:00,Spot,Transfer Between Main and Funding Wallet,USDT,-100,\r\n"
        "12345678,2022-01-07 08:00:00,Spot,Withdraw,BTC,-0.00500000,Withdraw fee is included\r\n"
        "12345678,2022-01-08 08:00:00,Spot,Small Assets Exchange BNB,ADA,-1.2,\r\n"
        "12345678,2022-01-08 08:00:00,Spot,Small Assets Exchange BNB,XRP,-0.8,\r\n"
        "12345678,2022-01-08 08:00:00,Spot,Small Assets Exchange BNB,BNB,0.002,\r\n"
        "12345678,2022-01-10 08:00:00,USDT-Futures,Realize profit and loss,USDT,3.5,\r\n";
    SetFIATCurrency(QStringLiteral("EUR"));
    QString Name;
    const TConvertedExport Got = Convert(Statement, &Name);
    EXPECT_EQ(Name, QStringLiteral("Binance transaction history"));
    EXPECT_EQ(Described(Got), Lines({"deposit 500 EUR, 2022-01-03 09:00:00, Binance",
                                     "buy 0.01 BTC/EUR at 40000, fee 1e-05 BTC, 2022-01-03 10:15:30, Binance",
                                     "sell 0.5 ETH/USDT at 3000, fee 0.003 BNB, 2022-01-04 11:00:00, Binance",
                                     "deposit 0.12345678 USDT, 2022-01-05 00:00:00, Binance, Simple Earn "
                                     "Flexible Interest [interest]",
                                     "withdrawal 0.005 BTC, 2022-01-07 08:00:00, Binance"}));
    EXPECT_EQ(SkippedRows(Got),
              Lines({"row 12 trade rows at 2022-01-08 08:00:00 are not one coin for another (ADA, BNB, "
                     "XRP)",
                     "row 15 operation not understood (\"Realize profit and loss\")"}));
    EXPECT_EQ(Got.LeftAlone, (std::vector<std::pair<QString, int>>{
                                 {QStringLiteral("moves between your own Binance accounts"), 1}}));
}

TEST(ExportImport, HeadersAreFoundBehindTextAndWhateverTheirCaseAndBlanks) {
    const QString Preamble = QStringLiteral("Trade history export\r\nAccount: someone@example.com\r\n\r\n");
    const TRecognisedExport Found = RecogniseExport(
        Preamble + QStringLiteral(" TXID ; ordertxid;PAIR;time;type;ordertype;price;cost;fee;vol\r\n"
                                  "T1;O1;XBTEUR;2021-03-01 12:00:00;buy;limit;40000;4000;6;0.1\r\n"));
    ASSERT_NE(Found.Format, nullptr);
    EXPECT_EQ(Found.Format->Name, QStringLiteral("Kraken trades export"));
    EXPECT_EQ(Found.HeaderLine, 3);
    EXPECT_EQ(Found.Delimiter, QStringLiteral(";"));
    QString Problem;
    const TConvertedExport Got =
        ConvertExport(Preamble + QStringLiteral(" TXID ; ordertxid;PAIR;time;type;ordertype;"
                                                "price;cost;fee;vol\r\n"
                                                "T1;O1;XBTEUR;2021-03-01 12:00:00;buy;limit;"
                                                "40000;4000;6;0.1\r\n"),
                      Found, Problem);
    ASSERT_EQ(Got.Entries.size(), 1u) << Problem.toStdString();
    EXPECT_EQ(Got.Entries[0]->SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(RecogniseExport(QStringLiteral("Date;Symbol;Quantity\r\n2021-03-01;BTC;1\r\n")).Format,
              nullptr);
}

TEST(ExportImport, TheSameExportTwiceAddsNothingAndBadRowsAreNamed) {
    const QByteArray File = QByteArray(BinanceOld) +
                            "\"31/31/2021\",\"BTCUSDT\",\"BUY\",\"1\",\"1BTC\",\"1USDT\",\"\"\r\n"
                            "\"2021-03-05 10:00:00\",\"BTCUSDT\",\"BUY\",\"1\",\"0BTC\",\"0USDT\",\"\"\r\n";
    TFakeListener Host;
    TLedger Ledger(Host);
    const TImportSummary First = AddExportEntries(Ledger, Convert(File.constData()));
    EXPECT_EQ(First.Text(), QStringLiteral("Added 2 entries; 2 rows skipped: row 4 date not understood "
                                           "(\"31/31/2021\"), row 5 quantity not understood (\"0BTC\")"));
    EXPECT_EQ(Ledger.TradesList.Count(), 2);
    const TImportSummary Again = AddExportEntries(Ledger, Convert(File.constData()));
    EXPECT_EQ(Again.Added, 0);
    EXPECT_EQ(Again.Held, 2);
    EXPECT_EQ(Ledger.TradesList.Count(), 2);
}

TEST(ExportImport, CellsAsExportsWriteThem) {
    const struct {
        const char* Cell;
        std::optional<TExtended> Number;
    } Numbers[] = {
        {"1,234.5", 1234.5L},      {" 0.001 ", 0.001L},    {"+3", 3},         {"-2.5", -2.5L},
        {"abc", std::nullopt},     {"1,5", std::nullopt}, // a decimal comma is not a thousands separator
        {"12,34.5", std::nullopt}, {"1,234,567", 1234567}, {"", std::nullopt}};
    for (const auto& C : Numbers)
        EXPECT_EQ(ExportNumber(QString::fromUtf8(C.Cell)), C.Number) << C.Cell;
    for (const auto& [Cell, Value] : std::vector<std::pair<const char*, TExtended>>{
             {"$1,234.56", 1234.56L}, {"-€12.00", -12}, {"£0.99", 0.99L}, {"7", 7}})
        EXPECT_EQ(ExportMoney(QString::fromUtf8(Cell)), Value) << Cell;
    EXPECT_EQ(HeaderUtcOffsetMinutes(QStringLiteral("Filled Time(UTC+08:00)")), 480);
    EXPECT_EQ(HeaderUtcOffsetMinutes(QStringLiteral("filled time(utc-05:30)")), -330);
    EXPECT_EQ(HeaderUtcOffsetMinutes(QStringLiteral("Filled Time(UTC)")), 0);
    const std::optional<TAmount> A = ExportAmountWithUnit(QStringLiteral("1,234.5USDT"));
    ASSERT_TRUE(A);
    EXPECT_EQ(A->Value, 1234.5L);
    EXPECT_EQ(A->Unit, QStringLiteral("USDT"));
    EXPECT_EQ(ExportAmountWithUnit(QStringLiteral("0.5 1INCH"))->Unit, QStringLiteral("1INCH"));
    EXPECT_FALSE(ExportAmountWithUnit(QStringLiteral("DOGE")));

    const struct {
        const char* Cell;
        std::int64_t Utc; // 0: not a time
    } Times[] = {{"2021-03-01 12:34:56", UnixSeconds(2021, 3, 1, 12, 34, 56)},
                 {"2021-03-01 12:34:56.1234", UnixSeconds(2021, 3, 1, 12, 34, 56)},
                 {"2021-03-01T12:34:56Z", UnixSeconds(2021, 3, 1, 12, 34, 56)},
                 {"2021-03-01T12:34:56.789+00:00", UnixSeconds(2021, 3, 1, 12, 34, 56)},
                 {"2021-03-01 12:34:56 UTC", UnixSeconds(2021, 3, 1, 12, 34, 56)},
                 {"3/1/2021 12:34:56 PM", UnixSeconds(2021, 3, 1, 12, 34, 56)},
                 {"3/1/2021 12:34:56 AM", UnixSeconds(2021, 3, 1, 0, 34, 56)},
                 {"21-03-01 12:34:56", UnixSeconds(2021, 3, 1, 12, 34, 56)},
                 {"Jan. 03, 2018, 09:55 AM", UnixSeconds(2018, 1, 3, 9, 55, 0)},
                 {"Sept. 3, 2018, 9:55 p.m.", UnixSeconds(2018, 9, 3, 21, 55, 0)},
                 {"May 03, 2018, 12:05 AM", UnixSeconds(2018, 5, 3, 0, 5, 0)},
                 {"Foo. 03, 2018, 12:05 AM", 0},
                 {"31/31/2021", 0},
                 {"", 0}};
    for (const auto& C : Times) {
        const std::optional<TExportTime> T = ExportUtcTime(QString::fromUtf8(C.Cell));
        EXPECT_EQ(T.has_value(), C.Utc != 0) << C.Cell;
        if (T) {
            EXPECT_EQ(T->UnixMs, C.Utc * 1000) << C.Cell;
        }
    }
}

namespace {
const char* const CoinbaseOlder =
    "You can use this transaction report to inform your likely tax obligations. For US customers, Sells, "
    "Converts, Rewards Income, and Coinbase Earn transactions are taxable events. For final tax "
    "obligations, please consult your tax advisor.\n"
    "\n"
    "Transactions\n"
    "User,someone@example.com,5a4f9f53a03fd1019099ae6c\n"
    "Timestamp,Transaction Type,Asset,Quantity Transacted,Spot Price Currency,Spot Price at Transaction,"
    "Subtotal,Total (inclusive of fees and/or spread),Fees and/or Spread,Notes\n"
    "2021-03-01T12:34:56Z,Buy,BTC,0.00241,EUR,41500.00,100.00,101.99,1.99,Bought 0.00241 BTC for €101.99 "
    "EUR\n"
    "2021-03-02T08:00:00Z,Convert,ETH,0.5,EUR,1300.00,650.00,650.00,6.50,Converted 0.5 ETH to 0.01565 BTC\n"
    "2021-03-03T09:00:00Z,Rewards Income,XLM,10.5,EUR,0.35,3.68,3.68,0.00,Received 10.5 XLM from Coinbase "
    "Rewards\n"
    "2021-03-04T10:00:00Z,Send,BTC,0.001,EUR,42000.00,,,,\"Sent 0.001 BTC to "
    "3FZbgi29cpjq2GjdwV8eyHuJJnkLtktZc5, "
    "a wallet\"\n"
    "2021-03-05T11:00:00Z,Sell,BTC,0.0005,EUR,43000.00,21.50,20.51,0.99,Sold 0.0005 BTC for €20.51 EUR\n"
    "2021-03-06T12:00:00Z,Exchange Deposit,BTC,0.0004,EUR,43000.00,17.20,17.20,0.00,Transferred to Coinbase "
    "Pro\n"
    "2021-03-07T12:00:00Z,Buy,BTC,,EUR,43000.00,,,,\n";
// The earliest versions: "Total (inclusive of fees)" and "Fees"; then once the report's currency in
// the money columns' names instead of a currency column.
const char* const CoinbaseEarliest =
    "Transactions\n"
    "User,someone@example.com,5a4f9f53a03fd1019099ae6c\n"
    "Timestamp,Transaction Type,Asset,Quantity Transacted,Spot Price Currency,Spot Price at Transaction,"
    "Subtotal,Total (inclusive of fees),Fees,Notes\n"
    "2020-05-01T12:00:00Z,Buy,BTC,0.01,EUR,8000.00,80.00,81.49,1.49,Bought 0.0100 BTC for €81.49 EUR\n"
    "2020-05-02T12:00:00Z,Send,BTC,0.005,EUR,8100.00,,,,Sent 0.005 BTC to an address\n";
const char* const CoinbaseInCurrency =
    "Transactions\n"
    "User,someone@example.com,5a4f9f53a03fd1019099ae6c\n"
    "Timestamp,Transaction Type,Asset,Quantity Transacted,EUR Spot Price at Transaction,EUR Subtotal,"
    "EUR Total (inclusive of fees),EUR Fees,Notes\n"
    "2020-06-01T12:00:00Z,Sell,ETH,0.5,200.00,100.00,98.51,1.49,Sold 0.5000 ETH for €98.51 EUR\n"
    "2020-06-02T12:00:00Z,Coinbase Earn,XLM,5,0.06,0.30,0.30,0.00,Received 5 XLM from Coinbase Earn\n";
const char* const CoinbaseNewer =
    "\xEF\xBB\xBFTransactions\n"
    "User,Someone,5a4f9f53-0000-0000-0000-000000000000\n"
    "ID,Timestamp,Transaction Type,Asset,Quantity Transacted,Price Currency,Price at Transaction,Subtotal,"
    "Total (inclusive of fees and/or spread),Fees and/or Spread,Notes\n"
    "65a4e1b2c3d4e5f6a7b8c9d0,2024-01-15 10:30:45 UTC,Advanced Trade Buy,BTC,0.001,EUR,€39000.00,€39.00,"
    "€39.23,€0.23,Bought 0.001 BTC for 42.5 USDC on BTC-USDC at 42500 USDC/BTC\n"
    "65a4e1b2c3d4e5f6a7b8c9d1,2024-01-16 11:00:00 UTC,Sell,ETH,-0.25,EUR,\"€2,200.00\",€550.00,€541.80,"
    "€8.20,Sold 0.25 ETH for 541.80 EUR\n"
    "65a4e1b2c3d4e5f6a7b8c9d2,2024-01-17 12:00:00 UTC,Staking Income,ETH,0.0012,EUR,\"€2,210.00\",€2.65,"
    "€2.65,€0.00,\n"
    "65a4e1b2c3d4e5f6a7b8c9d3,2024-01-18 13:00:00 UTC,Convert,USDC,-100,EUR,€0.92,€92.00,€92.00,€0.00,"
    "Converted 100 USDC to 0.0025 BTC\n"
    "65a4e1b2c3d4e5f6a7b8c9d4,2024-01-19 14:00:00 UTC,Retail Staking Transfer,ETH,-0.1,EUR,"
    "\"€2,300.00\",-€230.00,-€230.00,€0.00,\n"
    "65a4e1b2c3d4e5f6a7b8c9d5,2024-01-20 15:00:00 UTC,Withdrawal,EUR,-500,EUR,€1.00,-€500.00,-€500.00,"
    "€0.00,\n";
// A paid fee is below 0, a rebate above; UST is Tether and a pair of longer codes has a colon.
const char* const BitfinexCsv =
    "#,PAIR,AMOUNT,PRICE,FEE,FEE PERC,FEE CURRENCY,DATE,ORDER ID\n"
    "401234567,BTC/UST,0.05,40000,-4,-0.2%,UST,21-03-01 12:34:56,61234567890\n"
    "401234568,ETH/BTC,-1.2,0.033,0.0000396,0.1%,BTC,21-03-02 08:00:00,61234567891\n"
    "401234569,TESTBTC:TESTUSD,2,100,-0.4,-0.2%,TESTUSD,21-03-03 09:00:00,61234567892\n";
// Two fills of one order in one second; a margin fill.
const char* const PoloniexCsv =
    "Date,Market,Category,Type,Price,Amount,Total,Fee,Order Number,Base Total Less Fee,Quote Total Less Fee\n"
    "2017-12-01 12:34:56,ETH/BTC,Exchange,Buy,0.04000000,2.00000000,0.08000000,0.25%,123456789,"
    "-0.08000000,1.99500000\n"
    "2017-12-01 12:34:56,ETH/BTC,Exchange,Buy,0.04000000,2.00000000,0.08000000,0.25%,123456789,"
    "-0.08000000,1.99500000\n"
    "2017-12-02 08:00:00,LTC/BTC,Exchange,Sell,0.01000000,10.00000000,0.10000000,0.15%,123456790,"
    "0.09985000,-10.00000000\n"
    "2017-12-03 08:00:00,XMR/BTC,Margin Trade,Buy,0.02000000,1.00000000,0.02000000,0.25%,123456791,"
    "-0.02000000,0.99750000\n";
const char* const KuCoinOlder =
    "tradeCreatedAt,orderId,symbol,side,price,size,funds,fee,liquidity,feeCurrency,orderType\n"
    "2021-03-01 12:34:56,6040e5c2b3a1d90006c1a2b3,BTC-USDT,buy,50000,0.01,500,0.5,taker,USDT,market\n"
    "2021-03-02 08:00:00,6040e5c2b3a1d90006c1a2b4,KCS-BTC,sell,0.0002,100,0.02,0.00002,maker,BTC,limit\n";
// The user exported with times at UTC+8: 20:34:56 there is 12:34:56 UTC.
const char* const KuCoinNewer =
    "UID,Account Type,Order ID,Order Time(UTC+08:00),Symbol,Side,Order Type,Order Price,Order Amount,"
    "Avg. Filled Price,Filled Amount,Filled Volume,Filled Volume (USDT),Filled Time(UTC+08:00),Fee,"
    "Fee Currency,Tax,Status\n"
    "12345678,mainAccount,6540e5c2b3a1d90006c1a2b5,2023-11-01 20:34:50,ETH-USDT,SELL,LIMIT,1800,2,"
    "1800.5,1.5,2700.75,2700.75,2023-11-01 20:34:56,2.70075,USDT,,deal\n";
const char* const BitstampOlder =
    "Type,Datetime,Account,Amount,Value,Rate,Fee,Sub Type\n"
    "Deposit,\"Jan. 03, 2018, 09:55 AM\",Main Account,1000.00 EUR,,,,\n"
    "Market,\"Jan. 04, 2018, 10:00 PM\",Main Account,0.05000000 BTC,750.00 EUR,15000.00 EUR,1.88 EUR,Buy\n"
    "Withdrawal,\"Sept. 5, 2018, 11:00 AM\",Main Account,0.02000000 BTC,,,,\n"
    "Sub Account Transfer,\"Oct. 5, 2018, 11:00 AM\",Main Account,0.01000000 BTC,,,,\n";
const char* const BitstampNewer =
    "ID,Account,Object,Datetime,Type,Subtype,Amount,Amount currency,Value,Value currency,Rate,Rate currency,"
    "Fee,Fee currency,Order ID\n"
    "301,Main "
    "Account,Order,2023-05-01T10:00:00Z,Market,Sell,0.10000000,BTC,2800.00,EUR,28000.00,EUR,7.00,EUR,"
    "1600000001\n"
    "302,Main Account,Staking,2023-05-02T00:00:00Z,Staking reward,,0.00120000,ETH,,,,,,,\n"
    "303,Main Account,Deposit,2023-05-03T09:30:00Z,Deposit,,0.5,ETH,,,,,,,\n";
const char* const BittrexDepositsCsv = "Id,Currency,Amount,Confirmations,LastUpdated,TxId,CryptoAddress\r\n"
                                       "71234567,BTC,0.25000000,3,12/1/2017 12:34:56 PM,"
                                       "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b,"
                                       "1BoatSLRHtKNngkdXEeobR76b53LETtpyT\r\n";
const char* const BittrexWithdrawalsCsv =
    "PaymentUuid,Currency,Amount,Address,Opened,Authorized,PendingPayment,TxCost,TxId,Canceled,"
    "InvalidAddress\r\n"
    "b52c7a5c-90c6-4c6e-835c-e16df12708b1,BTC,0.10000000,1BoatSLRHtKNngkdXEeobR76b53LETtpyT,"
    "12/2/2017 8:00:00 "
    "AM,True,False,0.00100000,0e3e2357e806b6cdb1f70b54c3a3a17b6714ee1f0e68bebb44a74b1efd512098,"
    "False,False\r\n"
    "c52c7a5c-90c6-4c6e-835c-e16df12708b2,BTC,0.20000000,1BoatSLRHtKNngkdXEeobR76b53LETtpyT,"
    "12/3/2017 8:00:00 AM,False,False,0.00100000,,True,False\r\n";
} // namespace

// Exports that hold deposits, withdrawals and income beside trades, each as the user would describe the
// entries: kind, quantity, pair, price, fee, UTC moment, exchange, id and comment.
TEST(ExportImport, ExportsOfTransactionsGiveTheirEntries) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Format;
        std::string Entries;
        std::string Skipped;
    };
    SetFIATCurrency(QStringLiteral("EUR"));
    const Case Cases[] = {
        {"Coinbase, older report", CoinbaseOlder, "Coinbase transaction report",
         Lines({"buy 0.00241 BTC/EUR at 41493.7759336, fee 1.99 EUR, 2021-03-01 12:34:56, Coinbase",
                "sell 0.5 ETH/BTC at 0.0313, fee 6.5 EUR, 2021-03-02 08:00:00, Coinbase",
                "deposit 10.5 XLM, 2021-03-03 09:00:00, Coinbase, Rewards Income [other]",
                "withdrawal 0.001 BTC, 2021-03-04 10:00:00, Coinbase",
                "sell 0.0005 BTC/EUR at 43000, fee 0.99 EUR, 2021-03-05 11:00:00, Coinbase"}),
         Lines({"row 12 no quantity"})},
        {"Coinbase, earliest report", CoinbaseEarliest, "Coinbase transaction report",
         Lines({"buy 0.01 BTC/EUR at 8000, fee 1.49 EUR, 2020-05-01 12:00:00, Coinbase",
                "withdrawal 0.005 BTC, 2020-05-02 12:00:00, Coinbase"}),
         ""},
        {"Coinbase, report in its currency's columns", CoinbaseInCurrency, "Coinbase transaction report",
         Lines({"sell 0.5 ETH/EUR at 200, fee 1.49 EUR, 2020-06-01 12:00:00, Coinbase",
                "deposit 5 XLM, 2020-06-02 12:00:00, Coinbase, Coinbase Earn [other]"}),
         ""},
        {"Coinbase, newer report", CoinbaseNewer, "Coinbase transaction report",
         Lines({"buy 0.001 BTC/USDC at 42500, fee 0.23 EUR, 2024-01-15 10:30:45, Coinbase, id "
                "65a4e1b2c3d4e5f6a7b8c9d0",
                "sell 0.25 ETH/EUR at 2200, fee 8.2 EUR, 2024-01-16 11:00:00, Coinbase, id "
                "65a4e1b2c3d4e5f6a7b8c9d1",
                "deposit 0.0012 ETH, 2024-01-17 12:00:00, Coinbase, id 65a4e1b2c3d4e5f6a7b8c9d2, Staking "
                "Income [staking]",
                "buy 0.0025 BTC/USDC at 40000, 2024-01-18 13:00:00, Coinbase, id 65a4e1b2c3d4e5f6a7b8c9d3",
                "withdrawal 500 EUR, 2024-01-20 15:00:00, Coinbase, id 65a4e1b2c3d4e5f6a7b8c9d5"}),
         ""},
        {"Bitfinex", BitfinexCsv, "Bitfinex trades report",
         Lines(
             {"buy 0.05 BTC/USDT at 40000, fee 4 USDT, 2021-03-01 12:34:56, Bitfinex, id 401234567",
              "sell 1.2 ETH/BTC at 0.033, fee -3.96e-05 BTC, 2021-03-02 08:00:00, Bitfinex, id 401234568",
              "buy 2 TESTBTC/TESTUSD at 100, fee 0.4 TESTUSD, 2021-03-03 09:00:00, Bitfinex, id 401234569"}),
         ""},
        {"Poloniex", PoloniexCsv, "Poloniex trade history",
         Lines({"buy 2 ETH/BTC at 0.04, fee 0.005 ETH, 2017-12-01 12:34:56, Poloniex",
                "buy 2 ETH/BTC at 0.04, fee 0.005 ETH, 2017-12-01 12:34:56, Poloniex",
                "sell 10 LTC/BTC at 0.01, fee 0.00015 BTC, 2017-12-02 08:00:00, Poloniex"}),
         Lines({"row 5 a margin trade fill, which the ledger does not hold as a trade"})},
        {"KuCoin, older trade history", KuCoinOlder, "KuCoin trade history",
         Lines({"buy 0.01 BTC/USDT at 50000, fee 0.5 USDT, 2021-03-01 12:34:56, KuCoin",
                "sell 100 KCS/BTC at 0.0002, fee 2e-05 BTC, 2021-03-02 08:00:00, KuCoin"}),
         ""},
        {"KuCoin, filled orders at UTC+8", KuCoinNewer, "KuCoin filled orders",
         Lines({"sell 1.5 ETH/USDT at 1800.5, fee 2.70075 USDT, 2023-11-01 12:34:56, KuCoin, id "
                "6540e5c2b3a1d90006c1a2b5"}),
         ""},
        {"Bitstamp, older export", BitstampOlder, "Bitstamp transactions export",
         Lines({"deposit 1000 EUR, 2018-01-03 09:55:00, Bitstamp",
                "buy 0.05 BTC/EUR at 15000, fee 1.88 EUR, 2018-01-04 22:00:00, Bitstamp",
                "withdrawal 0.02 BTC, 2018-09-05 11:00:00, Bitstamp"}),
         ""},
        {"Bitstamp, newer export", BitstampNewer, "Bitstamp transactions export",
         Lines({"sell 0.1 BTC/EUR at 28000, fee 7 EUR, 2023-05-01 10:00:00, Bitstamp, id 301",
                "deposit 0.0012 ETH, 2023-05-02 00:00:00, Bitstamp, id 302, Staking reward [staking]",
                "deposit 0.5 ETH, 2023-05-03 09:30:00, Bitstamp, id 303"}),
         ""},
        {"Bittrex deposits", BittrexDepositsCsv, "Bittrex deposit history",
         Lines({"deposit 0.25 BTC, 2017-12-01 12:34:56, Bittrex, id 71234567"}), ""},
        // What left is the amount and the network's cost; a cancelled withdrawal is named.
        {"Bittrex withdrawals", BittrexWithdrawalsCsv, "Bittrex withdrawal history",
         Lines(
             {"withdrawal 0.101 BTC, 2017-12-02 08:00:00, Bittrex, id b52c7a5c-90c6-4c6e-835c-e16df12708b1"}),
         Lines({"row 3 a cancelled withdrawal"})},
    };
    for (const Case& C : Cases) {
        QString Name;
        const TConvertedExport Got = Convert(C.File, &Name);
        EXPECT_EQ(Name, QString::fromUtf8(C.Format)) << C.Name;
        EXPECT_EQ(Described(Got), C.Entries) << C.Name;
        EXPECT_EQ(SkippedRows(Got), C.Skipped) << C.Name;
    }
}

// A large export is read from its file in pieces: whatever their size, it gives what the whole text gives.
TEST(ExportImport, ReadInPiecesAFileGivesWhatItsWholeTextGives) {
    SetFIATCurrency(QStringLiteral("EUR"));
    QTemporaryDir Dir;
    const char* const Files[] = {BinanceOld,    BinanceNew,         KrakenTradesCsv,      BittrexOld,
                                 BittrexNew,    CoinbaseOlder,      CoinbaseNewer,        BitfinexCsv,
                                 PoloniexCsv,   KuCoinOlder,        KuCoinNewer,          BitstampOlder,
                                 BitstampNewer, BittrexDepositsCsv, BittrexWithdrawalsCsv};
    int N = 0;
    for (const char* Bytes : Files) {
        const QString Name = Dir.filePath(QStringLiteral("export%1.csv").arg(N++));
        ASSERT_TRUE(SaveToFile(Name, QByteArray(Bytes)).isEmpty());
        const TConvertedExport Whole = Convert(Bytes);
        const TRecognisedExport Export = RecogniseExport(TCSVReader::ReadText(Name));
        for (const qsizetype Block : {5, 64, 1 << 20}) {
            QString Problem;
            const TConvertedExport Pieces = ConvertExportFile(Name, Export, Problem, {}, Block);
            EXPECT_TRUE(Problem.isEmpty()) << N;
            EXPECT_EQ(Described(Pieces), Described(Whole)) << N << ' ' << Block;
            EXPECT_EQ(SkippedRows(Pieces), SkippedRows(Whole)) << N << ' ' << Block;
            EXPECT_EQ(Pieces.LeftAlone, Whole.LeftAlone) << N << ' ' << Block;
            EXPECT_EQ(Pieces.Rows, Whole.Rows) << N << ' ' << Block;
        }
    }
}

// Exports list the newest rows first; a later export overlaps an earlier one. Either way the ledger
// gains only the rows it did not hold, in date order, with ids (Kraken) and without (Binance).
TEST(ExportImport, AnOverlappingLaterExportAddsOnlyWhatIsNew) {
    const auto Binance = [](std::initializer_list<int> Days) {
        QByteArray File = "\"Date(UTC)\",\"Pair\",\"Side\",\"Price\",\"Executed\",\"Amount\",\"Fee\"\r\n";
        for (const int Day : Days)
            File += "\"2021-03-0" + QByteArray::number(Day) +
                    " 12:00:00\",\"BTCUSDT\",\"BUY\",\"50000\",\"0.01BTC\","
                    "\"500USDT\",\"0.00001BTC\"\r\n";
        return File;
    };
    const auto Kraken = [](std::initializer_list<int> Days) {
        QByteArray File = "txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers\n";
        for (const int Day : Days)
            File += "T" + QByteArray::number(Day) + ",O" + QByteArray::number(Day) + ",XXBTZEUR,2021-03-0" +
                    QByteArray::number(Day) + " 12:00:00.5,sell,limit,40000,400,0.64,0.01,0,,\n";
        return File;
    };
    for (const auto& Make : {std::function<QByteArray(std::initializer_list<int>)>(Binance),
                             std::function<QByteArray(std::initializer_list<int>)>(Kraken)}) {
        TFakeListener Host;
        TLedger Ledger(Host);
        EXPECT_EQ(AddExportEntries(Ledger, Convert(Make({3, 2, 1}).constData())).Text(),
                  QStringLiteral("Added 3 entries"));
        EXPECT_EQ(AddExportEntries(Ledger, Convert(Make({5, 4, 3, 2}).constData())).Text(),
                  QStringLiteral("Added 2 entries; 2 already held"));
        ASSERT_EQ(Ledger.TradesList.Count(), 5);
        for (int I = 0; I < 5; ++I)
            EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(Ledger.TradesList[I]->Timestamp, QTimeZone::utc())
                          .date()
                          .day(),
                      I + 1);
    }
}
