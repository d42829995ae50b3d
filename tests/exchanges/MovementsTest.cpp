// Deposits, withdrawals, rewards and conversions that exchange updates bring, against fakes written
// from the exchanges' documentation of their movement endpoints.
#include "core/LedgerQueries.h"
#include "exchanges/BinanceConnector.h"
#include "exchanges/BitfinexCurrentConnector.h"
#include "exchanges/CoinbaseConnector.h"
#include "exchanges/Connectors.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/KrakenConnector.h"
#include "exchanges/KuCoinCurrentConnector.h"
#include "exchanges/PoloniexCurrentConnector.h"
#include "exchanges/SincePoints.h"
#include "import/exports/ExportImport.h"
#include "reports/IncomeMarks.h"

#include "support/EntryText.h"
#include "support/FakeCurrentExchanges.h"
#include "support/FakeExchanges.h"
#include "support/FakeLedgerListener.h"
#include "support/RecordedWaits.h"
#include "support/UseCurrentExchange.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

const std::string KrakenSecret = QByteArray("kraken secret bytes").toBase64().toStdString();

class TMarkingView : public TExchangeUpdateView {
  public:
    void MarkIncome(const TIncomeList& Marks) override {
        Income.insert(Income.end(), Marks.begin(), Marks.end());
    }
    TIncomeList Income;
};

// A moment as the entries' descriptions write it, in UTC.
std::string UtcText(long long Ms) {
    return QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

class MovementsTest : public ::testing::Test {
  protected:
    TFakeBinance Binance{"bk", "bs"};
    TFakeKraken Kraken{"kk", KrakenSecret};
    TFakeListener Host;
    TLedger Ledger{Host};
    TBackgroundWork Work;
    TLogger Logger{Work, {}};
    TExchangeUpdater::TExchanges Exchanges;
    TMarkingView View;
    TExchangeUpdater Updater{Ledger, Work, Logger, Exchanges, View};
    TServiceURLs Saved = ServiceURLs();
    QTemporaryDir Dir;

    std::array<TExchangeRefreshProc, ExchangeCount> Procs;

    void SetUp() override {
        SetFIATCurrency(QStringLiteral("EUR"));
        Procs.fill({});
        Procs[exBinance] = [this] { LoadBinanceTrades(Updater); };
        Procs[exKraken] = [this] { LoadKrakenTrades(Updater); };
        Exchanges = CreateExchanges(Procs);
        ServiceURLs().Exchanges[exBinance] = Binance.BaseURL();
        ServiceURLs().Exchanges[exKraken] = Kraken.BaseURL();
        Updater.SincePointFile = Dir.filePath(SincePointFileName);
    }
    void TearDown() override {
        ServiceURLs() = Saved;
        for (const std::string& V : Binance.Violations())
            ADD_FAILURE() << "Binance refused: " << V;
        for (const std::string& V : Kraken.Violations())
            ADD_FAILURE() << "Kraken refused: " << V;
    }
    void Only(int Index) {
        for (int I = 0; I < ExchangeCount; ++I)
            Exchanges[I]->SetEnabled(I == Index);
        TExchangeData& E = *Exchanges[Index];
        E.SetAPIKey(Index == exBinance ? QStringLiteral("bk") : QStringLiteral("kk"));
        E.SetSecretKey(Index == exBinance ? QStringLiteral("bs") : QString::fromStdString(KrakenSecret));
        E.SetPairs(QString());
    }
    TExchangeData& UseCurrent(int Index, const QString& BaseURL) {
        return UseCurrentExchange(Updater, Exchanges, Index, BaseURL);
    }
    bool Run() {
        Updater.RefreshExchanges();
        QElapsedTimer T;
        T.start();
        while (Updater.IsRunning() && T.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !Updater.IsRunning();
    }
    // Each entry described, with its income kind in brackets, sorted; the local date is checked
    // against the UTC moment on the way.
    std::vector<std::string> Entries() {
        std::vector<std::string> Out;
        Ledger.TradesList.ForEach([&](int, const TTradeData* T) {
            EXPECT_EQ(T->Date, UnixSecondsToLocal(T->Timestamp / 1000)) << T->OrderId.toStdString();
            QString S = Describe(*T);
            for (const auto& [Id, Kind] : View.Income)
                if (Id == T->ID)
                    S += QStringLiteral(" [%1]").arg(IncomeKindName(Kind));
            Out.push_back(S.toStdString());
        });
        std::sort(Out.begin(), Out.end());
        return Out;
    }
    // The counts of a "<Exchange>: 1 pending deposit, ... left out" note, sorted, joined by '|': the
    // order follows the service's.
    static QString LeftOutParts(const QString& Note, const QString& Exchange) {
        const QString Head = Exchange + QStringLiteral(": "), Tail = QStringLiteral(" left out");
        if (!Note.startsWith(Head) || !Note.endsWith(Tail))
            return Note;
        QStringList Parts = Note.mid(Head.size()).chopped(Tail.size()).split(QStringLiteral(", "));
        Parts.sort();
        return Parts.join(u'|');
    }
};

// 2021-03-01 10:00:00 UTC.
constexpr double KrakenT0 = 1614592800;

TFakeKraken::TLedgerRow Row(const char* Id, const char* RefId, double Time, const char* Type,
                            const char* Subtype, const char* Asset, const char* Amount,
                            const char* Fee = "0.0000000000") {
    return {Id, RefId, Time, Type, Subtype, Asset, Amount, Fee};
}

} // namespace

// The ledger, newest first in pages of 50, gives every movement once: deposits, withdrawals with their
// network fee, staking and earn rewards marked as income, and a purchase's two legs as one trade;
// trades (read from the closed orders) and moves between the user's own wallets are no entries.
TEST_F(MovementsTest, KrakenLedgerGivesEachMovementOnceAndTheNextUpdateStartsAtItsSincePoint) {
    Kraken.AddLedgerRow(Row("LD1", "QD1", KrakenT0 + 0.25, "deposit", "", "XXBT", "1.0000000000"));
    Kraken.AddLedgerRow(
        Row("LW1", "AW1", KrakenT0 + 60, "withdrawal", "", "XXBT", "-0.5000000000", "0.0005000000"));
    Kraken.AddLedgerRow(Row("LS1", "SS1", KrakenT0 + 120, "staking", "", "DOT.S", "0.1000000000"));
    Kraken.AddLedgerRow(Row("LE1", "EE1", KrakenT0 + 180, "earn", "reward", "ETH2.S", "0.0100000000"));
    Kraken.AddLedgerRow(Row("LE2", "EE2", KrakenT0 + 240, "earn", "allocation", "USDC.M", "50.0000000000"));
    Kraken.AddLedgerRow(
        Row("LT1", "TT1", KrakenT0 + 300, "transfer", "spottostaking", "DOT", "-10.0000000000"));
    Kraken.AddLedgerRow(Row("LP1", "PA1", KrakenT0 + 360, "spend", "", "ZEUR", "-100.0000", "1.5000"));
    Kraken.AddLedgerRow(Row("LP2", "PA1", KrakenT0 + 360, "receive", "", "XETH", "0.0500000000"));
    Kraken.AddLedgerRow(Row("LX1", "TX1", KrakenT0 + 420, "trade", "", "ZEUR", "-4000.0000", "6.4000"));
    // More than a page of small deposits, and one that appears while the pages are read.
    for (int I = 0; I < 55; ++I)
        Kraken.AddLedgerRow(Row(("LM" + std::to_string(I)).c_str(), "QM", KrakenT0 + 1000 + I, "deposit", "",
                                "ZEUR", "1.0000"));
    Kraken.AddLedgerRowAfterFirstPage(Row("LN1", "QN1", KrakenT0 + 5000, "deposit", "", "ZEUR", "2.0000"));
    Only(exKraken);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    std::vector<std::string> Got = Entries();
    std::erase_if(Got, [](const std::string& S) { return S.find("id LM") != std::string::npos; });
    EXPECT_EQ(Got, (std::vector<std::string>{
                       "buy 0.05 ETH/EUR at 2000, fee 1.5 EUR, 2021-03-01 10:06:00, Kraken, id PA1",
                       "deposit 0.01 ETH, 2021-03-01 10:03:00, Kraken, id LE1, Staking reward [staking]",
                       "deposit 0.1 DOT, 2021-03-01 10:02:00, Kraken, id LS1, Staking reward [staking]",
                       "deposit 1 BTC, 2021-03-01 10:00:00, Kraken, id LD1",
                       "withdrawal 0.5 BTC, fee 0.0005 BTC, 2021-03-01 10:01:00, Kraken, id LW1",
                   }));
    // The row that arrived while the pages were read moved every later page by one: the row seen twice
    // is kept once.
    EXPECT_EQ(Ledger.TradesList.Count(), 5 + 55);
    // What the account holds: 1 − 0.5 − 0.0005 BTC.
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 0.4995L);

    // The next update asks from a second before the newest row seen and brings the late row only.
    auto StartOfNextUpdate = [&] {
        const size_t Before = Kraken.Server.RequestCount();
        EXPECT_TRUE(Run());
        const auto Requests = Kraken.Server.Requests();
        std::string Start;
        for (size_t I = Before; I < Requests.size(); ++I)
            if (Requests[I].Path == "/0/private/Ledgers")
                for (const auto& [Name, Value] : SplitForm(Requests[I].Body))
                    if (Name == "start")
                        Start = Value;
        return Start;
    };
    EXPECT_EQ(StartOfNextUpdate(), std::to_string(static_cast<long long>(KrakenT0) + 1054 - 1));
    EXPECT_EQ(Ledger.TradesList.Count(), 5 + 55 + 1);
    EXPECT_EQ(StartOfNextUpdate(), std::to_string(static_cast<long long>(KrakenT0) + 5000 - 1));
    EXPECT_EQ(Ledger.TradesList.Count(), 5 + 55 + 1);
}

// Kraken's ledgers.csv of the same movements, imported before or after the update: each movement once.
TEST_F(MovementsTest, KrakenMovementsFromTheExportAndTheUpdateAreTheSameEntries) {
    const QString Export = QStringLiteral(
        "\"txid\",\"refid\",\"time\",\"type\",\"subtype\",\"aclass\",\"asset\",\"amount\",\"fee\","
        "\"balance\"\n"
        "\"LD1\",\"QD1\",\"2021-03-01 "
        "10:00:00\",\"deposit\",\"\",\"currency\",\"XXBT\",1.0000000000,0.0000000000,"
        "1.0000000000\n"
        "\"LW1\",\"AW1\",\"2021-03-01 10:01:00\",\"withdrawal\",\"\",\"currency\",\"XXBT\",-0.5000000000,"
        "0.0005000000,0.4995000000\n"
        "\"LS1\",\"SS1\",\"2021-03-01 "
        "10:02:00\",\"staking\",\"\",\"currency\",\"DOT.S\",0.1000000000,0.0000000000,"
        "0.1000000000\n");
    Kraken.AddLedgerRow(Row("LD1", "QD1", KrakenT0 + 0.25, "deposit", "", "XXBT", "1.0000000000"));
    Kraken.AddLedgerRow(
        Row("LW1", "AW1", KrakenT0 + 60, "withdrawal", "", "XXBT", "-0.5000000000", "0.0005000000"));
    Kraken.AddLedgerRow(Row("LS1", "SS1", KrakenT0 + 120.5, "staking", "", "DOT.S", "0.1000000000"));
    auto ImportExport = [&] {
        QString Problem;
        TConvertedExport Converted = ConvertExport(Export, RecogniseExport(Export), Problem);
        ASSERT_TRUE(Problem.isEmpty()) << Problem.toStdString();
        AddImportedEntries(Ledger, std::move(Converted.Entries));
    };
    Only(exKraken);
    for (const bool ExportFirst : {true, false}) {
        Ledger.ClearTrades();
        QFile::remove(Updater.SincePointFile);
        if (ExportFirst)
            ImportExport();
        ASSERT_TRUE(Run());
        if (!ExportFirst)
            ImportExport();
        EXPECT_EQ(Ledger.TradesList.Count(), 3) << ExportFirst;
        EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 0.4995L) << ExportFirst;
    }
}

namespace {
// 2017-10-01 00:00:00 UTC, in the second of the 89-day windows from 2017-07-01.
constexpr long long BinanceT1 = 1506816000000;

struct TBinanceOrder {
    bool NewestFirst, EmptyWithoutRows;
};
} // namespace

// Deposits and withdrawals by status, windows of less than 90 days from the exchange's opening, pages
// of 1000, a network fee, flexible and locked rewards as income; pending movements hold the since
// point back, so that they arrive once completed; a second update adds nothing. The documentation
// leaves the order within a window and the shape of an empty reward window open: both ways.
TEST_F(MovementsTest, BinanceDepositsWithdrawalsAndRewardsByStatusWindowAndPage) {
    for (const TBinanceOrder Order : {TBinanceOrder{false, false}, TBinanceOrder{true, true}}) {
        SCOPED_TRACE(Order.NewestFirst);
        TFakeBinance Fake("bk", "bs");
        ServiceURLs().Exchanges[exBinance] = Fake.BaseURL();
        Fake.NewestFirst = Order.NewestFirst;
        Fake.EmptyWithoutRows = Order.EmptyWithoutRows;
        Ledger.ClearTrades();
        View.Income.clear();
        QFile::remove(Updater.SincePointFile);
        Fake.AddDeposit("d-ok", "BTC", "0.5", 1, BinanceT1);
        Fake.AddDeposit("d-credited", "ETH", "2", 6, BinanceT1 + 1000);
        Fake.AddDeposit("d-pending", "BTC", "0.1", 0, BinanceT1 + 2000);
        Fake.AddDeposit("d-rejected", "BTC", "9", 2, BinanceT1 + 3000);
        Fake.AddDeposit("d-confirm", "BTC", "0.2", 8, BinanceT1 + 4000);
        for (int I = 0; I < 1001; ++I) // more than a page, in the first window
            Fake.AddDeposit("m" + std::to_string(I), "USDT", "1", 1, 1500000000000LL + I * 1000);
        Fake.AddWithdrawal("w-done", "BTC", "0.2", "0.0005", 6, BinanceT1 + 86400000);
        Fake.AddWithdrawal("w-cancelled", "BTC", "1", "0.0005", 1, BinanceT1 + 86401000);
        Fake.AddWithdrawal("w-failed", "BTC", "1", "0.0005", 5, BinanceT1 + 86402000);
        Fake.AddWithdrawal("w-processing", "ETH", "1", "0.01", 4, BinanceT1 + 86403000);
        Fake.AddFlexibleReward("USDT", "0.00687654", "REALTIME", BinanceT1 + 3600000);
        Fake.AddFlexibleReward("USDT", "0.00006408", "BONUS", BinanceT1 + 3600000);
        Fake.AddLockedReward(123123, "BNB", "1.23223", BinanceT1 + 7200000);
        Fake.AddConversion(940708407462087195, "USDT", "20", "BNB", "0.06154036", "SUCCESS",
                           BinanceT1 + 10800000);
        Fake.AddConversion(2, "USDT", "5", "ETH", "0.002", "PROCESS", BinanceT1 + 10801000);
        Fake.AddConversion(3, "USDT", "5", "ETH", "0.002", "FAIL", BinanceT1 + 10802000);
        for (int I = 0; I < 1001; ++I) // more than a page in one window: the window is split
            Fake.AddConversion(1000 + I, "USDT", "1", "BUSD", "1", "SUCCESS", 1501000000000LL + I * 1000);
        Fake.AddDust(2970932918, "ETH", "0.03000000", "0.25000000", "0.00500000", BinanceT1 + 14400000);
        Only(exBinance); // no pairs: the movements need none
        ASSERT_TRUE(Run());
        EXPECT_EQ(Updater.Errors().Texts(), QString());
        EXPECT_EQ(Ledger.TradesList.Count(), 2 + 1001 + 1 + 3 + 1 + 1001 + 1);
        std::vector<std::string> Got = Entries();
        std::erase_if(Got, [](const std::string& S) {
            return S.find("USDT, 2017-07") != std::string::npos || S.find("BUSD/USDT") != std::string::npos;
        });
        EXPECT_EQ(Got,
                  (std::vector<std::string>{
                      // A Convert trade, and the small balance swept into BNB with its service charge.
                      "buy 0.06154036 BNB/USDT at 324.989974059, 2017-10-01 03:00:00, Binance, id "
                      "940708407462087195",
                      "buy 0.255 BNB/ETH at 0.117647058824, fee 0.005 BNB, 2017-10-01 04:00:00, Binance, id "
                      "2970932918-ETH, small balance converted to BNB",
                      "deposit 0.00687654 USDT, 2017-10-01 01:00:00, Binance, id "
                      "earn-REALTIME-USDT001-USDT-1506819600000, Simple Earn interest [interest]",
                      "deposit 0.5 BTC, 2017-10-01 00:00:00, Binance, id d-ok",
                      "deposit 1.23223 BNB, 2017-10-01 02:00:00, Binance, id "
                      "locked-123123-Locked Rewards-BNB-1506823200000, Simple Earn staking reward [staking]",
                      "deposit 2 ETH, 2017-10-01 00:00:01, Binance, id d-credited",
                      "deposit 6.408e-05 USDT, 2017-10-01 01:00:00, Binance, id "
                      "earn-BONUS-USDT001-USDT-1506819600000, Simple Earn interest [interest]",
                      "withdrawal 0.2 BTC, fee 0.0005 BTC, 2017-10-02 00:00:00, Binance, id w-done",
                  }));
        // What was left out is counted, in the order met.
        ASSERT_EQ(Updater.Notes().size(), 1);
        EXPECT_EQ(LeftOutParts(Updater.Notes()[0], QStringLiteral("Binance")),
                  QStringLiteral("1 cancelled withdrawal|1 failed conversion|1 failed withdrawal|1 pending "
                                 "conversion|1 pending withdrawal|1 rejected deposit|2 pending deposits"));
        // Windows of less than 90 days, each asked from the start of the previous one's end.
        long long LastEnd = -1;
        for (const TRecordedRequest& R : Fake.Server.Requests())
            if (R.Path == "/sapi/v1/capital/deposit/hisrec" && R.Param("offset") == "0") {
                const long long Start = std::stoll(R.Param("startTime")),
                                End = std::stoll(R.Param("endTime"));
                EXPECT_LT(End - Start, 90LL * 86400000);
                if (LastEnd >= 0) {
                    EXPECT_EQ(Start, LastEnd + 1);
                }
                LastEnd = End;
            }
        EXPECT_EQ(LastEnd, Fake.ServerTimeMs);

        // The next update starts deposits at the oldest pending one and withdrawals at the processing
        // one, and adds nothing until they complete.
        const size_t Before = Fake.Server.RequestCount();
        ASSERT_TRUE(Run());
        EXPECT_EQ(Ledger.TradesList.Count(), 2 + 1001 + 1 + 3 + 1 + 1001 + 1);
        std::map<std::string, std::string> FirstStart;
        const auto Requests = Fake.Server.Requests();
        for (size_t I = Before; I < Requests.size(); ++I)
            if (!Requests[I].Param("startTime").empty())
                FirstStart.emplace(Requests[I].Path, Requests[I].Param("startTime"));
        EXPECT_EQ(FirstStart["/sapi/v1/capital/deposit/hisrec"], std::to_string(BinanceT1 + 2000));
        EXPECT_EQ(FirstStart["/sapi/v1/capital/withdraw/history"], std::to_string(BinanceT1 + 86403000));
        EXPECT_EQ(FirstStart["/sapi/v1/simple-earn/locked/history/rewardsRecord"],
                  std::to_string(Fake.ServerTimeMs));
    }
}

namespace {
struct TCurrentCase {
    int Index;
    int WindowDays;          // the longest window the fake takes; 0: any (Bitfinex: rows a page holds)
    const char* DepositPath; // whose windows are checked
    long long LongestMs;     // the longest window the connector may ask for
    // The first start each path is asked from by the next update, after T (Unix ms) as the service
    // writes times.
    std::function<std::map<std::string, std::string>(long long T)> NextStarts;
    int Many = 105;               // small deposits within one week: more than a page
    const char* IdPrefix = "";    // before the exchange's own id
    long long DepositDelayMs = 0; // a deposit is dated when it was credited
    bool OldestFirst = false;
    // The service knows no failure, only a cancel.
    bool FailedIsCancelled = false;
};
} // namespace

// The current APIs' deposit and withdrawal lists, by status, across windows and pages: KuCoin's
// newest first in pages, asked week by week; Poloniex's wallet activity, deposits and withdrawals in
// one answer, in seconds; Bitfinex's movements, newest first in pages (and the other way round, which
// the documentation does not rule out); Coinbase Exchange's transfers (GDAX) by its CB-AFTER cursor. Neither
// KuCoin's nor Poloniex's documentation names the longest window: a fake that refuses more and one that takes
// any.
TEST_F(MovementsTest, CurrentApisGiveDepositsAndWithdrawalsByStatusWindowAndPage) {
    const TCurrentCase Cases[] = {
        {exKuCoin, 7, "/api/v1/deposits", 7 * 86400000LL,
         [](long long T) {
             return std::map<std::string, std::string>{{"/api/v1/deposits", std::to_string(T + 1000)},
                                                       {"/api/v1/withdrawals", std::to_string(T + 4000)}};
         }},
        {exKuCoin, 0, "/api/v1/deposits", 7 * 86400000LL, {}},
        {exPoloniex, 30, "/wallets/activity", 30 * 86400000LL,
         [](long long T) {
             return std::map<std::string, std::string>{
                 {"/wallets/activity", std::to_string((T + 1000) / 1000)}};
         }},
        {exPoloniex, 0, "/wallets/activity", 30 * 86400000LL, {}},
        {exBitfinex, 0, "", 0, {}, 2600, "M", 60000, false},
        {exBitfinex, 0, "", 0, {}, 2600, "M", 60000, true},
        {exCoinbase, 0, "", 0, {}, 230, "tx-", 0, false},
        {exGDAX, 0, "", 0, {}, 230, "", 1000, false, true},
    };
    for (const TCurrentCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Index << " window " << C.WindowDays);
        std::unique_ptr<TFakeCurrentExchange> Fake;
        if (C.Index == exKuCoin) {
            auto K = std::make_unique<TFakeKuCoinHf>("k", "s", "phrase");
            K->MovementWindowDays = C.WindowDays;
            K->PoolHeaders = C.WindowDays == 7; // and once without the pool's headers
            Fake = std::move(K);
        } else if (C.Index == exPoloniex) {
            auto P = std::make_unique<TFakePoloniex>("k", "s");
            P->MovementWindowDays = C.WindowDays;
            Fake = std::move(P);
        } else if (C.Index == exCoinbase) {
            Fake = std::make_unique<TFakeCoinbase>(TestCoinbaseKeyName, TestCoinbaseKey().PublicPem);
        } else if (C.Index == exGDAX) {
            auto G = std::make_unique<TFakeCoinbaseExchange>("k", TestBase64Secret, "phrase");
            G->FeeInDetails = true; // without, the withdrawal has no fee: see the test of GDAX's transfers
            Fake = std::move(G);
        } else {
            auto B = std::make_unique<TFakeBitfinexV2>("k", "s");
            B->OldestFirst = C.OldestFirst;
            Fake = std::move(B);
        }
        ASSERT_TRUE(UseCurrent(C.Index, Fake->BaseURL()).HasInfo()); // no pairs: the movements need none
        Ledger.ClearTrades();
        QFile::remove(Updater.SincePointFile);
        const long long T = RecentFillsMs() / 1000 * 1000;
        std::vector<TFakeMovement> Movements{
            {"101", T, "BTC", "0.5", "0", true, "done"},
            {"102", T + 1000, "ETH", "2", "0", true, "pending"},
            {"103", T + 2000, "ETH", "3", "0", true, "failed"},
            {"201", T + 3000, "BTC", "0.2", "0.0004", false, "done"},
            {"202", T + 4000, "BTC", "0.1", "0.0004", false, "pending"},
            {"203", T + 5000, "BTC", "0.1", "0.0004", false, "failed"},
        };
        for (int I = 0; I < C.Many; ++I) // more than a page
            Movements.push_back(
                {std::to_string(1000 + I), T - 86400000LL + I * 1000, "USDT", "1", "0", true, "done"});
        Fake->AddMovements(Movements);
        TRecordedWaits Waits;
        ASSERT_TRUE(Run());
        EXPECT_EQ(Updater.Errors().Texts(), QString());
        // KuCoin's pool ran low: the next request waited until the answer said it is refilled.
        const std::vector<int> W = Waits.Waits();
        EXPECT_EQ(std::count(W.begin(), W.end(), 12345) > 0, C.Index == exKuCoin && C.WindowDays == 7);
        std::vector<std::string> Got = Entries();
        EXPECT_EQ(Got.size(), 2u + C.Many);
        std::erase_if(Got, [](const std::string& S) { return S.find("USDT") != std::string::npos; });
        auto At = [](long long Ms) { return QString::fromStdString(UtcText(Ms)); };
        const QString Name = ExchangeInfos()[C.Index].Name;
        EXPECT_EQ(Got, (std::vector<std::string>{
                           QStringLiteral("deposit 0.5 BTC, %1, %2, id %3")
                               .arg(At(T + C.DepositDelayMs), Name,
                                    QLatin1String(C.IdPrefix) + QStringLiteral("101"))
                               .toStdString(),
                           QStringLiteral("withdrawal 0.2 BTC, fee 0.0004 BTC, %1, %2, id %3")
                               .arg(At(T + 3000), Name, QLatin1String(C.IdPrefix) + QStringLiteral("201"))
                               .toStdString(),
                       }));
        ASSERT_EQ(Updater.Notes().size(), 1);
        EXPECT_EQ(
            LeftOutParts(Updater.Notes()[0], Name),
            C.FailedIsCancelled
                ? QStringLiteral(
                      "1 cancelled deposit|1 cancelled withdrawal|1 pending deposit|1 pending withdrawal")
                : QStringLiteral(
                      "1 failed deposit|1 failed withdrawal|1 pending deposit|1 pending withdrawal"));
        for (const TRecordedRequest& R : Fake->Server.Requests())
            if (C.DepositPath[0] && R.Path == C.DepositPath) {
                const bool Seconds = C.Index == exPoloniex;
                const long long Start = std::stoll(R.Param(Seconds ? "start" : "startAt"));
                const long long End = std::stoll(R.Param(Seconds ? "end" : "endAt"));
                EXPECT_LE((End - Start) * (Seconds ? 1000 : 1), C.LongestMs);
            }
        // The next update starts at the pending movements and adds nothing.
        const size_t Before = Fake->Server.RequestCount();
        ASSERT_TRUE(Run());
        EXPECT_EQ(Ledger.TradesList.Count(), 2 + C.Many);
        for (const std::string& V : Fake->Violations())
            ADD_FAILURE() << V;
        if (!C.NextStarts)
            continue;
        const auto Requests = Fake->Server.Requests();
        std::map<std::string, std::string> FirstStart;
        for (size_t I = Before; I < Requests.size(); ++I)
            if (const std::string Start = Requests[I].Param(C.Index == exPoloniex ? "start" : "startAt");
                Requests[I].Path != "/trades" && !Start.empty())
                FirstStart.emplace(Requests[I].Path, Start);
        EXPECT_EQ(FirstStart, C.NextStarts(T));
    }
}

// Bitfinex's staking payments and lending interest, ledger entries of their categories, arrive as
// income of their kind; interest paid on a margin position is no spot movement.
// Coinbase Exchange documents no fee of a transfer: a withdrawal whose details carry none is what was
// sent, and its balance counts it as the ledger does.
TEST_F(MovementsTest, CoinbaseExchangeTransfersWithoutAFee) {
    TFakeCoinbaseExchange Fake("k", TestBase64Secret, "phrase", 1); // one a page: the cursor is followed
    const long long T = RecentFillsMs() / 1000 * 1000;
    Fake.AddMovements(
        {{"d-1", T, "BTC", "1", "0", true, "done"}, {"w-1", T + 5000, "BTC", "0.4", "0.001", false, "done"}});
    ASSERT_TRUE(UseCurrent(exGDAX, Fake.BaseURL()).HasInfo());
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "deposit 1 BTC, " + UtcText(T + 1000) + ", GDAX, id d-1",
                             "withdrawal 0.4 BTC, " + UtcText(T + 5000) + ", GDAX, id w-1",
                         }));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 2);
    for (const std::string& V : Fake.Violations())
        ADD_FAILURE() << V;
}

TEST_F(MovementsTest, BitfinexStakingAndLendingPaymentsAreIncome) {
    TFakeBitfinexV2 Fake("k", "s");
    UseCurrent(exBitfinex, Fake.BaseURL());
    const long long T = RecentFillsMs() / 1000 * 1000;
    Fake.AddLedgerEntry(9001, "DOT", T, "0.25", 262, "Staking Payment @ 7.1% on 12.5 DOT");
    Fake.AddLedgerEntry(9002, "UST", T + 1000, "1.5", 28, "Margin Funding Payment on wallet funding");
    Fake.AddLedgerEntry(9003, "USD", T + 2000, "-0.3", 28, "Position #1 funding cost");
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    const auto At = UtcText;
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "deposit 0.25 DOT, " + At(T) +
                                 ", Bitfinex, id L9001, Staking Payment @ 7.1% on 12.5 DOT [staking]",
                             "deposit 1.5 USDT, " + At(T + 1000) +
                                 ", Bitfinex, id L9002, Margin Funding Payment on wallet funding [interest]",
                         }));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 2);
    for (const std::string& V : Fake.Violations())
        ADD_FAILURE() << V;
}

// The Coinbase app's transactions of every kind: rewards and interest as income, a buy against the
// user's money, a conversion's two legs (in two accounts) as one trade; moves into staking and the
// Advanced Trade fills (read from the fills) are no entries; a pending reward waits.
TEST_F(MovementsTest, CoinbaseTransactionsOfEveryKind) {
    TFakeCoinbase Fake(TestCoinbaseKeyName, TestCoinbaseKey().PublicPem);
    UseCurrent(exCoinbase, Fake.BaseURL());
    const long long T = RecentFillsMs() / 1000 * 1000;
    auto At = [](long long Ms) {
        return QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC).toString(Qt::ISODate).toStdString();
    };
    auto Tx = [&](const char* Id, const char* Type, const char* Status, const char* Amount,
                  const char* Currency, long long Ms) {
        return TJson{{"id", Id},
                     {"type", Type},
                     {"status", Status},
                     {"amount", {{"amount", Amount}, {"currency", Currency}}},
                     {"native_amount", {{"amount", "0.00"}, {"currency", "EUR"}}},
                     {"created_at", At(Ms)},
                     {"resource", "transaction"}};
    };
    Fake.AddTransaction("ETH", Tx("r-1", "staking_reward", "completed", "0.01000000", "ETH", T));
    Fake.AddTransaction("ETH", Tx("r-2", "staking_reward", "pending", "0.02000000", "ETH", T + 500));
    Fake.AddTransaction("USDC", Tx("i-1", "interest", "completed", "0.50000000", "USDC", T + 1000));
    TJson Buy = Tx("b-1", "buy", "completed", "0.01000000", "BTC", T + 2000);
    Buy["native_amount"] = {{"amount", "400.00"}, {"currency", "EUR"}};
    Fake.AddTransaction("BTC", Buy);
    TJson Paid = Tx("b-2", "buy", "completed", "-400.00", "EUR", T + 2000); // the buy's money side
    Paid["native_amount"] = {{"amount", "-400.00"}, {"currency", "EUR"}};
    Fake.AddTransaction("EUR", Paid);
    TJson Out = Tx("c-1", "trade", "completed", "-1.00000000", "ETH", T + 3000);
    Out["trade"] = {{"id", "conv-1"}, {"resource", "trade"}};
    TJson In = Tx("c-2", "trade", "completed", "0.05000000", "BTC", T + 3000);
    In["trade"] = {{"id", "conv-1"}, {"resource", "trade"}};
    Fake.AddTransaction("ETH", Out);
    Fake.AddTransaction("BTC", In);
    Fake.AddTransaction("ETH", Tx("s-1", "staking_transfer", "completed", "-0.50000000", "ETH", T + 4000));
    Fake.AddTransaction("BTC", Tx("f-1", "advanced_trade_fill", "completed", "0.10000000", "BTC", T + 5000));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    const auto Utc = UtcText;
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "buy 0.01 BTC/EUR at 40000, " + Utc(T + 2000) + ", Coinbase, id b-1",
                             "deposit 0.01 ETH, " + Utc(T) + ", Coinbase, id r-1, staking_reward [staking]",
                             "deposit 0.5 USDC, " + Utc(T + 1000) + ", Coinbase, id i-1, interest [interest]",
                             "sell 1 ETH/BTC at 0.05, " + Utc(T + 3000) + ", Coinbase, id conv-1",
                         }));
    EXPECT_EQ(Updater.Notes(), QStringList{QStringLiteral("Coinbase: 1 pending reward left out")});
    ASSERT_TRUE(Run());
    EXPECT_EQ(Ledger.TradesList.Count(), 4);
    for (const std::string& V : Fake.Violations())
        ADD_FAILURE() << V;
}

// A key without the permission of one kind (Simple Earn here) is said, and only that kind is left out:
// the trades and the other movements reach the ledger, and the next update asks for that kind again.
TEST_F(MovementsTest, AKindTheKeyMayNotReadIsSaidAndTheRestIsLoaded) {
    Binance.AddTrades("ETHBTC", 2);
    Binance.AddDeposit("d-ok", "BTC", "0.5", 1, 1506816000000);
    Binance.AddFlexibleReward("USDT", "0.01", "REALTIME", 1506819600000);
    Binance.RefusePath("/sapi/v1/simple-earn/");
    Only(exBinance);
    Exchanges[exBinance]->SetPairs(QStringLiteral("ETHBTC"));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(),
              QStringLiteral("Binance:Invalid API-key, IP, or permissions for action."));
    EXPECT_EQ(Ledger.TradesList.Count(), 3);
    TSincePoints Since(Updater.SincePointFile);
    ASSERT_EQ(Since.Load(Ledger.DatabaseId), QString());
    EXPECT_GT(Since.Get(QStringLiteral("Binance"), QStringLiteral("deposits")), 0);
    EXPECT_EQ(Since.Get(QStringLiteral("Binance"), QStringLiteral("earn rewards")), 0);
    // The permission granted: the rewards arrive, nothing else twice.
    Binance.ClearRefusals();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Updater.Errors().Texts(), QString());
    EXPECT_EQ(Ledger.TradesList.Count(), 4);
}
