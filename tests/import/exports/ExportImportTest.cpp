#include "import/exports/ExportImport.h"
#include "import/exports/ExportCells.h"

#include "support/FakeHost.h"

#include <QDateTime>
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
        "-107.9000\n";
    SetFIATCurrency(QStringLiteral("EUR"));
    QString Name;
    const TConvertedExport Got = Convert(Ledgers, &Name);
    EXPECT_EQ(Name, QStringLiteral("Kraken ledgers export"));
    struct Movement {
        const char* Coin;
        bool In;
        TExtended Qty;
        const char* Comment;
    };
    const Movement Expected[] = {
        {"EUR", true, 1000, ""}, {"DOT", true, 0.051234L, "Staking reward"}, {"BTC", false, 0.0502L, ""}};
    ASSERT_EQ(Got.Entries.size(), std::size(Expected));
    for (size_t I = 0; I < std::size(Expected); ++I) {
        const TTradeData& E = *Got.Entries[I];
        EXPECT_EQ(E.SymbolLeft, QString::fromUtf8(Expected[I].Coin)) << I;
        EXPECT_EQ(E.IsDeposit, Expected[I].In) << I;
        EXPECT_EQ(E.IsWithdrawal, !Expected[I].In) << I;
        EXPECT_EQ(E.Qty, Expected[I].Qty) << I;
        EXPECT_EQ(E.Comment, QString::fromUtf8(Expected[I].Comment)) << I;
        EXPECT_EQ(E.SymbolRight, QStringLiteral("EUR")) << I;
    }
    TFakeHost Host;
    TLedger Ledger(Host);
    EXPECT_EQ(AddExportEntries(Ledger, Convert(Ledgers)).Text(),
              QStringLiteral(
                  "Added 3 entries; 2 left alone: trade rows, which trades.csv holds; 1 left alone: moves "
                  "between your own Kraken accounts; 1 row skipped: row 8 a purchase with the Kraken app "
                  "(spend), which this import does not read yet"));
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
    TFakeHost Host;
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
                 {"31/31/2021", 0},
                 {"", 0}};
    for (const auto& C : Times) {
        const std::optional<TExportTime> T = ExportUtcTime(QString::fromUtf8(C.Cell));
        EXPECT_EQ(T.has_value(), C.Utc != 0) << C.Cell;
        if (T)
            EXPECT_EQ(T->UnixMs, C.Utc * 1000) << C.Cell;
    }
}
