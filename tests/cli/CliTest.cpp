#include "core/LedgerFile.h"
#include "import/CsvLayouts.h"
#include "runtime/DataLock.h"
#include "settings/SettingsSchema.h"

#include "support/FakeCurrentExchanges.h"
#include "support/FakeExchanges.h"
#include "support/FakeLedgerListener.h"
#include "support/FakePublicPrices.h"
#include "support/SampleLedgers.h"
#include "support/TestData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
};

// "script" runs a program on a terminal of its own; a chroot without /dev/pts has none.
bool HavePseudoTerminal() {
    const int Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0)
        return false;
    const bool Ok = grantpt(Master) == 0 && unlockpt(Master) == 0 && ptsname(Master) != nullptr &&
                    QFileInfo::exists(QString::fromLocal8Bit(ptsname(Master)));
    close(Master);
    return Ok && !QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty();
}

class CliTest : public ::testing::Test {
  protected:
    QTemporaryDir Dir;
    QString Data = Dir.filePath(QStringLiteral("data"));

    TRun Cli(const QStringList& Args, const QByteArray& Input = {},
             const QString& Locale = QStringLiteral("en_US.UTF-8")) {
        QProcess P;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        Env.insert(QStringLiteral("LC_ALL"), Locale);
        Env.insert(QStringLiteral("LANG"), Locale);
        P.setProcessEnvironment(Env);
        P.start(QStringLiteral(TALLYVANE_CLI), QStringList{QStringLiteral("--data"), Data} + Args);
        if (!Input.isEmpty())
            P.write(Input);
        P.closeWriteChannel();
        P.waitForFinished(60000);
        return {P.exitCode(), QString::fromUtf8(P.readAllStandardOutput()),
                QString::fromUtf8(P.readAllStandardError())};
    }
    QString WriteFile(const QString& Name, const QByteArray& Bytes) {
        const QString Path = Dir.filePath(Name);
        WriteAll(Path, Bytes);
        return Path;
    }
};

} // namespace

TEST_F(CliTest, ImportListHoldingsAndReports) {
    // The FIAT currency as the window stored it, whatever the locale of each run.
    QDir().mkpath(Data);
    WriteFile(QStringLiteral("data/config.xml"), "<xml><config><Data><FIAT>USD</FIAT></Data></config></xml>");
    const QString Deposits =
        WriteFile(QStringLiteral("d.csv"), "Date;Symbol;Quantity;Exchange;Comment\r\n"
                                           "2018-01-02 10:00;BTC;1;;\"first; second\"\r\n");
    TRun R = Cli({QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("deposits"),
                  QStringLiteral("--file"), Deposits, QStringLiteral("--ignore-header"),
                  QStringLiteral("--exchange"), QStringLiteral("Wallet")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("Added 1 entry\n"));
    const QString Trades =
        WriteFile(QStringLiteral("t.csv"), "x;2018-01-05 14:03:22;0.5;sell;BTC/EUR;8000;0.001 BTC\r\n"
                                           "y;2018-01-06;;buy;ETH/EUR;700;\r\n");
    R = Cli({QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("trades"),
             QStringLiteral("--file"), Trades, QStringLiteral("--map"), QStringLiteral("Trade ID=0"),
             QStringLiteral("--map"), QStringLiteral("Date=1"), QStringLiteral("--map"),
             QStringLiteral("Quantity=2"), QStringLiteral("--map"), QStringLiteral("Buy / Sell=3"),
             QStringLiteral("--map"), QStringLiteral("Pair=4"), QStringLiteral("--map"),
             QStringLiteral("Price=5"), QStringLiteral("--map"), QStringLiteral("Fee=6")});
    // The row without a quantity is named, and a script learns from the status that one was skipped.
    EXPECT_EQ(R.Status, 1) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("Added 1 entry; 1 row skipped: row 2 no quantity\n"));
    // The same deposits again, now as a comma file: its delimiter is found, and nothing is doubled.
    R = Cli({QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("deposits"),
             QStringLiteral("--file"),
             WriteFile(QStringLiteral("d2.csv"), "Date,Symbol,Quantity,Exchange,Comment\r\n"
                                                 "2018-01-02 10:00,BTC,1,Wallet,\r\n"),
             QStringLiteral("--ignore-header")});
    EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("Added 0 entries; 1 already held\n"));

    R = Cli({QStringLiteral("list")});
    ASSERT_EQ(R.Status, 0);
    const QStringList Lines = R.Out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[0], QStringLiteral("ID;Date;Kind;Exchange;SymbolLeft;SymbolRight;Qty;Price;CommissionQty;"
                                       "CommissionSymbol;OrderId;Comment;Timestamp"));
    EXPECT_EQ(Lines[1].toStdString(),
              std::string("1;2018-01-02 10:00:00;Deposit;Wallet;BTC;USD;1;0;0;USD;;\"first; second\";"
                          "1514887200000"));
    EXPECT_EQ(Lines[2].toStdString(),
              std::string("2;2018-01-05 14:03:22;Sell;;BTC;EUR;0.5;8000;0.001;BTC;x;;1515161002000"));
    EXPECT_EQ(
        Cli({QStringLiteral("list"), QStringLiteral("--kind"), QStringLiteral("deposits")}).Out.count(u'\n'),
        2);
    R = Cli({QStringLiteral("holdings")});
    EXPECT_EQ(R.Out, QStringLiteral("Symbol;Qty\nBTC;0.499\nEUR;4000\n"));

    // Reports against the loopback price service configured through the command line.
    TFakeHttpServer Prices;
    Prices.OnRequest([](const TRecordedRequest& Req) {
        if (Req.Target.find("fsym=BTC") != std::string::npos)
            return TFakeReply{200, R"({"BTC":{"EUR":10000,"USD":11000}})"};
        return TFakeReply{200, R"({"EUR":{"USD":1.2}})"};
    });
    ASSERT_EQ(Cli({QStringLiteral("price-service"), QStringLiteral("--url"), Prices.BaseURL()}).Status, 0);
    const QString Gains = Dir.filePath(QStringLiteral("out/gains.csv"));
    R = Cli({QStringLiteral("report"), QStringLiteral("--mode"), QStringLiteral("gains"),
             QStringLiteral("--order"), QStringLiteral("fifo"), QStringLiteral("--out"), Gains});
    EXPECT_EQ(R.Status, 1); // a mistyped folder is said, not made
    EXPECT_EQ(R.Err, QStringLiteral("tallyvane-cli: The folder of %1 does not exist\n").arg(Gains));
    QDir().mkpath(Dir.filePath(QStringLiteral("out")));
    R = Cli({QStringLiteral("report"), QStringLiteral("--mode"), QStringLiteral("gains"),
             QStringLiteral("--order"), QStringLiteral("fifo"), QStringLiteral("--out"), Gains});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("Wrote 2 rows to %1; 0 price look-ups failed\n").arg(Gains));
    EXPECT_EQ(ReadAll(Gains).toStdString(),
              std::string("Asset;Date Acquired;Date Sold;Cost;Sale Proceeds;Gains;Taxable gains\r\n"
                          // The fee of 0.001 BTC is given away at what the sale got for a coin: 9.60 USD.
                          "0.00100000 BTC;02.01.2018 10:00:00 AM;05.01.2018 2:03:22 PM;11.00;9.60;"
                          "-1.40;-1.40;\r\n"
                          // sold for 8000 EUR a coin, at 1.2 USD a euro, less the fee
                          "0.50000000 BTC;02.01.2018 10:00:00 AM;05.01.2018 2:03:22 PM;5500.00;4790.40;"
                          "-709.60;-709.60;\r\n"));
    const QString PerTrade = Dir.filePath(QStringLiteral("trades.csv"));
    R = Cli({QStringLiteral("report"), QStringLiteral("--mode"), QStringLiteral("trades"),
             QStringLiteral("--order"), QStringLiteral("lifo"), QStringLiteral("--from"),
             QStringLiteral("2018-01-03"), QStringLiteral("--out"), PerTrade},
            {}, QStringLiteral("de_DE.UTF-8"));
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(ReadAll(PerTrade).toStdString(),
              std::string("Date;Action;Asset;Qantity;Price;Fee;Proceeds;Gains\r\n"
                          "05.01.2018 14:03:22;Sell;BTC / EUR;0,50000000;8000,00000000;0,00100000 BTC;"
                          "4800,00;-711,00;\r\n"));
}

TEST_F(CliTest, ExchangeSettingsAndSyncAgainstFakeExchanges) {
    TFakeBinance Binance("bkey", "bsecret");
    Binance.AddTrades("ETHBTC", 3);
    TRun R = Cli({QStringLiteral("exchange"), QStringLiteral("binance"), QStringLiteral("--pairs"),
                  QStringLiteral("ETH/BTC"), QStringLiteral("--api-key"), QStringLiteral("bkey"),
                  QStringLiteral("--secret-file"), QStringLiteral("-"), QStringLiteral("--base-url"),
                  Binance.BaseURL()},
                 "bsecret\n");
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_FALSE(ReadAll(Data + QStringLiteral("/config.xml")).contains("bsecret"));
    R = Cli({QStringLiteral("exchange"), QStringLiteral("Binance")});
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Secret key: ****")));
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Has its information: yes")));
    EXPECT_FALSE(R.Out.contains(QStringLiteral("bsecret")));

    R = Cli({QStringLiteral("sync")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("3 new entries\n"));
    EXPECT_TRUE(Binance.Violations().empty());
    R = Cli({QStringLiteral("sync"), QStringLiteral("Binance")});
    EXPECT_EQ(R.Out, QStringLiteral("0 new entries\n"));

    // A named exchange without its information, and an exchange whose answers fail.
    R = Cli({QStringLiteral("sync"), QStringLiteral("Kraken")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("Kraken does not have all its information")));
    Binance.FailSymbol("ETHBTC");
    R = Cli({QStringLiteral("sync")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("Binance: 500 Internal Server Error"))) << R.Err.toStdString();
}

// The pairs of the coins the account holds or moved for which Binance reports its trades; the pairs
// setting is left as it is, and the command to add the new ones is shown.
TEST_F(CliTest, FindingBinancePairsProposesWhatTheAccountTradedAndChangesNothing) {
    TFakeBinance Binance("bkey", "bsecret");
    Binance.AddTrades("ETHBTC", 3);
    Binance.AddTrades("BNBBTC", 2);
    Binance.AddTrades("ETHUSDT", 0); // listed, never traded
    Binance.Balances = {{"ETH", "1.5"}, {"BTC", "0.1"}, {"USDT", "0"}};
    Binance.AddDeposit("d-1", "BNB", "3", 1, 1506816000000);
    Binance.AddDeposit("d-2", "BNB", "1", 0, 1506816001000); // still pending
    Binance.Listed = {{"ETHBTC", "ETH", "BTC"},
                      {"BNBBTC", "BNB", "BTC"},
                      {"ETHUSDT", "ETH", "USDT"},
                      {"XRPBTC", "XRP", "BTC"}};
    TRun R = Cli({QStringLiteral("exchange"), QStringLiteral("Binance"), QStringLiteral("--find-pairs")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("Binance needs its API key and secret first")))
        << R.Err.toStdString();
    R = Cli({QStringLiteral("exchange"), QStringLiteral("binance"), QStringLiteral("--pairs"),
             QStringLiteral("ETH/BTC"), QStringLiteral("--api-key"), QStringLiteral("bkey"),
             QStringLiteral("--secret-file"), QStringLiteral("-"), QStringLiteral("--base-url"),
             Binance.BaseURL()},
            "bsecret\n");
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    // The deposit of BNB comes with the first update; USDT is held at 0 and counts only once moved.
    R = Cli({QStringLiteral("sync")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("4 new entries\n")); // three ETHBTC trades, one deposit
    EXPECT_EQ(R.Err, QStringLiteral("Binance: 1 pending deposit left out\n"));
    const QByteArray Config = ReadAll(Data + QStringLiteral("/config.xml"));
    R = Cli({QStringLiteral("exchange"), QStringLiteral("Binance"), QStringLiteral("--find-pairs")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(
        R.Out.toStdString(),
        QStringLiteral("Binance reports trades of the account in 2 pairs (5 requests, weight 81 of 6000 a "
                       "minute): BNBBTC, ETHBTC\n"
                       "Not yet in the pairs setting: BNBBTC\nTo load them too:\n"
                       "tallyvane-cli exchange Binance --pairs \"ETHBTC, BNBBTC\"\n")
            .toStdString());
    EXPECT_EQ(ReadAll(Data + QStringLiteral("/config.xml")), Config);
    EXPECT_TRUE(Binance.Violations().empty());
    R = Cli({QStringLiteral("exchange"), QStringLiteral("Kraken"), QStringLiteral("--find-pairs")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("--find-pairs is for Binance"))) << R.Err.toStdString();
}

TEST_F(CliTest, ChoosingTheAPIAndThePassphrase) {
    TFakeKuCoinHf KuCoin("kkey", "ksecret", "kphrase");
    KuCoin.AddFills(MakeFakeFills(120, 1, RecentFillsMs(), "KCS", "USDT"));
    TRun R = Cli({QStringLiteral("exchange"), QStringLiteral("kucoin"), QStringLiteral("--api"),
                  QStringLiteral("current"), QStringLiteral("--pairs"), QStringLiteral("kcs/usdt"),
                  QStringLiteral("--api-key"), QStringLiteral("kkey"), QStringLiteral("--secret-file"),
                  QStringLiteral("-"), QStringLiteral("--extra1"), QStringLiteral("kphrase"),
                  QStringLiteral("--base-url"), KuCoin.BaseURL()},
                 "ksecret\n");
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_FALSE(ReadAll(Data + QStringLiteral("/config.xml")).contains("kphrase"));
    R = Cli({QStringLiteral("exchange"), QStringLiteral("KuCoin")});
    EXPECT_TRUE(R.Out.contains(QStringLiteral("API: current\n")));
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Passphrase: ****\n")));
    EXPECT_FALSE(R.Out.contains(QStringLiteral("Login:")));
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Has its information: yes")));
    R = Cli({QStringLiteral("sync"), QStringLiteral("KuCoin")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("120 new entries\n"));
    EXPECT_TRUE(KuCoin.Violations().empty());
    // Back to the legacy API: its own fields, the passphrase kept; --extra1 is its login now.
    R = Cli({QStringLiteral("exchange"), QStringLiteral("KuCoin"), QStringLiteral("--api"),
             QStringLiteral("legacy"), QStringLiteral("--extra1"), QStringLiteral("me")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    R = Cli({QStringLiteral("exchange"), QStringLiteral("KuCoin")});
    EXPECT_TRUE(R.Out.contains(QStringLiteral("API: legacy\n")));
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Login: ****\n")));
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Password: (not set)\n")));
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Has its information: no")));
    EXPECT_EQ(ReadStoredSettings(Data + QStringLiteral("/config.xml")).Exchanges[exKuCoin].Passphrase,
              QStringLiteral("kphrase"));

    struct Case {
        QStringList Args;
        const char* Message;
    };
    const Case Cases[] = {
        {{QStringLiteral("exchange"), QStringLiteral("Binance"), QStringLiteral("--api"),
          QStringLiteral("legacy")},
         "Binance has one API only"},
        {{QStringLiteral("exchange"), QStringLiteral("KuCoin"), QStringLiteral("--api"),
          QStringLiteral("v1")},
         "--api must be current or legacy"},
    };
    for (const Case& C : Cases) {
        R = Cli(C.Args);
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Err.contains(QString::fromLatin1(C.Message))) << R.Err.toStdString();
    }
    // Bittrex has no API left; its section says what to do instead.
    R = Cli({QStringLiteral("exchange"), QStringLiteral("Bittrex")});
    EXPECT_TRUE(R.Out.contains(QStringLiteral("Bittrex closed in December 2023")));
}

TEST_F(CliTest, UpdateProgressOnATerminal) {
    if (!HavePseudoTerminal())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    TFakeKuCoinHf KuCoin("kkey", "ksecret", "kphrase");
    KuCoin.AddFills(MakeFakeFills(3, 1, RecentFillsMs(), "KCS", "USDT"));
    ASSERT_EQ(Cli({QStringLiteral("exchange"), QStringLiteral("kucoin"), QStringLiteral("--pairs"),
                   QStringLiteral("kcs/usdt"), QStringLiteral("--api-key"), QStringLiteral("kkey"),
                   QStringLiteral("--secret-file"), QStringLiteral("-"), QStringLiteral("--extra1"),
                   QStringLiteral("kphrase"), QStringLiteral("--base-url"), KuCoin.BaseURL()},
                  "ksecret\n")
                  .Status,
              0);
    // The update shows its progress on standard error when that is a terminal.
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    P.setProcessEnvironment(Env);
    const QString Command =
        QStringLiteral("'%1' --data '%2' sync KuCoin").arg(QStringLiteral(TALLYVANE_CLI), Data);
    P.start(QStringLiteral("script"), {QStringLiteral("-qefc"), Command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(P.waitForFinished(60000));
    const QString Shown = QString::fromUtf8(P.readAllStandardOutput());
    EXPECT_TRUE(Shown.contains(QStringLiteral("\rLoading trades from the exchanges, 0 of 1")))
        << Shown.toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("3 new entries"))) << Shown.toStdString();
    EXPECT_TRUE(KuCoin.Violations().empty());
}

TEST_F(CliTest, SecretsInAKeyringThatDoesNotAnswer) {
    // The keyring was recorded by the window; this shell has no session bus.
    QDir().mkpath(Data);
    WriteAll(Data + QStringLiteral("/config.xml"),
             "<xml>\r<config>\r<Secrets><Store>keyring</Store></Secrets>\r</config>\r</xml>");
    TRun R = Cli({QStringLiteral("sync")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(SecretsUnavailableText)) << R.Err.toStdString();
    R = Cli({QStringLiteral("exchange"), QStringLiteral("Kraken"), QStringLiteral("--api-key"),
             QStringLiteral("k")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("cannot be changed now"))) << R.Err.toStdString();
    R = Cli({QStringLiteral("exchange"), QStringLiteral("Kraken"), QStringLiteral("--disable")});
    EXPECT_EQ(R.Status, 0) << R.Err.toStdString(); // other settings still change
    EXPECT_FALSE(ReadAll(Data + QStringLiteral("/config.xml")).contains("<APIKey>"));
}

TEST_F(CliTest, LockAndBadInput) {
    QDir().mkpath(Data);
    {
        TDataLock Held(Data + QDir::separator());
        ASSERT_TRUE(Held.Acquire(0));
        const TRun R = Cli({QStringLiteral("--wait"), QStringLiteral("0"), QStringLiteral("price-service"),
                            QStringLiteral("--url"), QStringLiteral("http://x")});
        EXPECT_EQ(R.Status, 1);
        EXPECT_TRUE(R.Err.contains(QStringLiteral("Tallyvane is running (pid %1); close it first")
                                       .arg(QCoreApplication::applicationPid())))
            << R.Err.toStdString();
        EXPECT_EQ(Cli({QStringLiteral("list")}).Status, 0); // readers do not wait
    }
    struct Case {
        QStringList Args;
        const char* Message;
    };
    const Case Cases[] = {
        {{QStringLiteral("frobnicate")}, "Unknown command frobnicate"},
        {{QStringLiteral("list"), QStringLiteral("--kind"), QStringLiteral("coins")}, "--kind must be"},
        {{QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("trades"),
          QStringLiteral("--file"), QStringLiteral("/nonexistent.csv")},
         "no such file"},
        {{QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("trades"),
          QStringLiteral("--file"), QStringLiteral("x"), QStringLiteral("--map"), QStringLiteral("Colour=1")},
         "expected FIELD=COLUMN"},
        {{QStringLiteral("exchange"), QStringLiteral("Mt. Gox")}, "Unknown exchange Mt. Gox"},
        {{QStringLiteral("report"), QStringLiteral("--mode"), QStringLiteral("gains"),
          QStringLiteral("--order"), QStringLiteral("fifo"), QStringLiteral("--from"),
          QStringLiteral("2018-13-01"), QStringLiteral("--out"), QStringLiteral("x.csv")},
         "Not a date"},
        {{QStringLiteral("list"), QStringLiteral("--colour")}, "Unknown option --colour"},
    };
    for (const Case& C : Cases) {
        const TRun R = Cli(C.Args);
        EXPECT_EQ(R.Status, 1) << C.Message;
        EXPECT_TRUE(R.Err.contains(QString::fromUtf8(C.Message))) << R.Err.toStdString();
    }
    // A ledger of a newer format is refused and left alone.
    QByteArray Newer(96, '\0');
    qToLittleEndian<std::int32_t>(1000001, Newer.data() + 4);
    WriteFile(QStringLiteral("data/trades.tvn"), Newer);
    const TRun R = Cli({QStringLiteral("holdings")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("newer version")));
    EXPECT_EQ(ReadAll(Data + QStringLiteral("/trades.tvn")), Newer);
    // A ledger that is there but cannot be read is refused the same way, for readers and writers.
    QFile::remove(Data + QStringLiteral("/trades.tvn"));
    QDir().mkpath(Data + QStringLiteral("/trades.tvn"));
    for (const QStringList& Args :
         {QStringList{QStringLiteral("holdings")},
          QStringList{QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("deposits"),
                      QStringLiteral("--file"),
                      WriteFile(QStringLiteral("d.csv"), "2018-01-02;BTC;1\r\n")}}) {
        const TRun Unreadable = Cli(Args);
        EXPECT_EQ(Unreadable.Status, 1) << Args.join(u' ').toStdString();
        EXPECT_TRUE(Unreadable.Err.contains(QStringLiteral("Cannot read trades.tvn: it is a folder")))
            << Unreadable.Err.toStdString();
    }
    EXPECT_TRUE(QFileInfo(Data + QStringLiteral("/trades.tvn")).isDir());
}

TEST_F(CliTest, AKnownExportImportsWithoutKindOrColumnsAndOnlyOnce) {
    QDir().mkpath(Data);
    const QString Export = WriteFile(
        QStringLiteral("trades.csv"),
        "\"txid\",\"ordertxid\",\"pair\",\"time\",\"type\",\"ordertype\",\"price\",\"cost\",\"fee\",\"vol\","
        "\"margin\",\"misc\",\"ledgers\"\n"
        "\"TQH4VX-ZH2KU-PAYVZY\",\"OQCLML-BW3P3-BUCMWZ\",\"XXBTZEUR\",\"2021-03-01 12:34:56.1234\",\"buy\","
        "\"limit\",40000.00000,4000.00000,6.40000,0.10000000,0.00000,\"\",\"LXXURB-ITI7S-CXVERS\"\n");
    TRun R = Cli({QStringLiteral("import"), QStringLiteral("--file"), Export});
    EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("Kraken trades export: 1 trades\nAdded 1 entry\n"));
    R = Cli({QStringLiteral("import"), QStringLiteral("--file"), Export});
    EXPECT_EQ(R.Out, QStringLiteral("Kraken trades export: 1 trades\nAdded 0 entries; 1 already held\n"));
    EXPECT_TRUE(Cli({QStringLiteral("list")}).Out.contains(QStringLiteral("Kraken;BTC;EUR")));

    R = Cli({QStringLiteral("import"), QStringLiteral("--file"),
             WriteFile(QStringLiteral("mine.csv"), "coin,amount\r\nBTC,1\r\n")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(
        R.Err.contains(QStringLiteral("is not an exchange export this program knows; give --kind and --map")))
        << R.Err.toStdString();
}

// A Bitfinex report whose every date reads both day first and year first is refused until the order
// is said; then its dates are read that way.
TEST_F(CliTest, ImportAskingTheDateOrderOfAnExport) {
    const QString File = WriteFile(QStringLiteral("bitfinex.csv"),
                                   "#,PAIR,AMOUNT,PRICE,FEE,FEE PERC,FEE CURRENCY,DATE,ORDER ID\n"
                                   "1,BTC/USD,0.1,40000,-4,-0.2%,USD,15-06-21 10:00:00,9\n"
                                   "2,BTC/USD,-0.1,41000,-4,-0.2%,USD,16-06-21 10:00:00,9\n");
    TRun R = Cli({QStringLiteral("import"), QStringLiteral("--file"), File});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(
        QStringLiteral("is 15-06-21 15 June 2021 or 21 June 2015? Say it with --date-order "
                       "dmy (day first) or --date-order ymd (year first); nothing was imported")))
        << R.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Data + QStringLiteral("/trades.tvn")));
    R = Cli({QStringLiteral("import"), QStringLiteral("--file"), File, QStringLiteral("--date-order"),
             QStringLiteral("ydm")});
    EXPECT_TRUE(R.Err.contains(QStringLiteral("--date-order must be ymd or dmy")));
    R = Cli({QStringLiteral("import"), QStringLiteral("--file"), File, QStringLiteral("--date-order"),
             QStringLiteral("dmy")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    R = Cli({QStringLiteral("list"), QStringLiteral("--kind"), QStringLiteral("trades")});
    EXPECT_TRUE(R.Out.contains(QStringLiteral("2021-06-15"))) << R.Out.toStdString();
    EXPECT_TRUE(R.Out.contains(QStringLiteral("2021-06-16")));
}

// The command line's edges: a period that ends before it starts, a data folder that does not exist
// (read, not made), and a data folder made for its owner alone.
TEST_F(CliTest, EdgesOfTheCommandLineAreSaidNotPassedOver) {
    const QString Out = Dir.filePath(QStringLiteral("r.csv"));
    struct TCase {
        QStringList Args;
        const char* Says;
    };
    const TCase Cases[] = {
        {{QStringLiteral("list")}, "There is no ledger in "},
        {{QStringLiteral("holdings")}, "There is no ledger in "},
        {{QStringLiteral("report"), QStringLiteral("--mode"), QStringLiteral("gains"),
          QStringLiteral("--order"), QStringLiteral("fifo"), QStringLiteral("--from"),
          QStringLiteral("2021-12-31"), QStringLiteral("--to"), QStringLiteral("2021-01-01"),
          QStringLiteral("--out"), Out},
         "--from 2021-12-31 is later than --to 2021-01-01"},
    };
    for (const TCase& C : Cases) {
        const TRun R = Cli(C.Args);
        EXPECT_EQ(R.Status, 1) << C.Says;
        EXPECT_TRUE(R.Err.contains(QString::fromUtf8(C.Says))) << R.Err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Data)); // reading made nothing
    ASSERT_EQ(Cli({QStringLiteral("exchange"), QStringLiteral("Kraken"), QStringLiteral("--disable")}).Status,
              0);
    EXPECT_EQ(QFileInfo(Data).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

// A plain file whose first row names its columns is read by those names, as the window's dialog reads
// it; --map takes several assignments after it; the help names every export known.
TEST_F(CliTest, ImportReadsColumnsByTheirHeaderNames) {
    const QString File =
        WriteFile(QStringLiteral("mine.csv"), "Date,Pair,Side,Quantity,Price,Fee,Exchange\n"
                                              "2021-03-01 10:00:00,BTC/EUR,Buy,0.5,30000,2.5,Kraken\n");
    TRun R = Cli({QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("trades"),
                  QStringLiteral("--file"), File});
    ASSERT_EQ(R.Status, 0) << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_TRUE(R.Out.startsWith(QStringLiteral("Added 1 entry"))) << R.Out.toStdString();
    R = Cli({QStringLiteral("holdings")});
    EXPECT_EQ(R.Out.toStdString(), "Symbol;Qty\nBTC;0.5\nEUR;-15002.5\n");

    const QString Plain =
        WriteFile(QStringLiteral("plain.csv"), "2021-03-02 10:00:00;Sell;BTC/EUR;0.1;31000\n");
    R = Cli({QStringLiteral("import"), QStringLiteral("--kind"), QStringLiteral("trades"),
             QStringLiteral("--file"), Plain, QStringLiteral("--map"), QStringLiteral("Date=0"),
             QStringLiteral("Buy / Sell=1"), QStringLiteral("Pair=2"), QStringLiteral("Quantity=3"),
             QStringLiteral("Price=4")});
    ASSERT_EQ(R.Status, 0) << R.Out.toStdString() << R.Err.toStdString();
    EXPECT_TRUE(R.Out.startsWith(QStringLiteral("Added 1 entry"))) << R.Out.toStdString();

    R = Cli({QStringLiteral("import"), QStringLiteral("--help")});
    for (const char* Name : {"Binance trade history", "Kraken ledgers export", "Bitfinex trades report",
                             "Coinbase", "KuCoin", "Poloniex", "Bitstamp", "Bittrex"})
        EXPECT_TRUE(R.Out.contains(QString::fromLatin1(Name))) << Name;
}

TEST_F(CliTest, ImportWithTheRememberedLayout) {
    QDir().mkpath(Data);
    TCsvLayouts Layouts;
    TCsvLayout L;
    L.Kind = TGridKind::Deposits;
    L.Delimiter = QStringLiteral(",");
    L.FirstRow = FirstRowCells(QStringLiteral("amount,coin,when"), L.Delimiter);
    L.Assignment.AssignedFields = {
        {QStringLiteral("Quantity"), 0}, {QStringLiteral("Symbol"), 1}, {QStringLiteral("Date"), 2}};
    L.Assignment.ExchangeText = QStringLiteral("Wallet");
    L.Remembered = QDate(2026, 12, 1);
    Layouts.Remember(L);
    WriteCsvLayouts(Data + QStringLiteral("/config.xml"), Layouts);
    const QStringList Import{QStringLiteral("import"),     QStringLiteral("--kind"),
                             QStringLiteral("deposits"),   QStringLiteral("--layout"),
                             QStringLiteral("remembered"), QStringLiteral("--file")};
    TRun R = Cli(Import + QStringList{WriteFile(QStringLiteral("dec.csv"),
                                                "amount,coin,when\r\n0.5,BTC,2018-01-05\r\n")});
    EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("Added 1 entry\n"));
    EXPECT_TRUE(Cli({QStringLiteral("list"), QStringLiteral("--kind"), QStringLiteral("deposits")})
                    .Out.contains(QStringLiteral("BTC")));
    R = Cli(Import + QStringList{WriteFile(QStringLiteral("other.csv"), "coin,amount\r\nBTC,1\r\n")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("No remembered layout matches"))) << R.Err.toStdString();
    R = Cli(Import + QStringList{WriteFile(QStringLiteral("x.csv"), "amount,coin,when\r\n"),
                                 QStringLiteral("--map"), QStringLiteral("Date=0")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("do not go together")));
}

TEST_F(CliTest, AnExportsStakingRewardIsIncomeAndTheSummaryNamesASaleBeyondItsPurchases) {
    QDir().mkpath(Data);
    WriteFile(QStringLiteral("data/config.xml"), "<xml><config><Data><FIAT>EUR</FIAT></Data></config></xml>");
    TFakeHttpServer Prices;
    Prices.OnRequest([](const TRecordedRequest& Req) {
        if (Req.Target.find("fsym=BTC") != std::string::npos)
            return TFakeReply{200, R"({"BTC":{"EUR":10000}})"};
        return TFakeReply{200, R"({"Response":"Error","Message":"unknown"})"};
    });
    ASSERT_EQ(Cli({QStringLiteral("price-service"), QStringLiteral("--url"), Prices.BaseURL()}).Status, 0);
    // A staking reward of 0.01 BTC, then a sale of 0.02 BTC: half of it was never seen bought.
    const QString Export = WriteFile(
        QStringLiteral("bitstamp.csv"),
        "ID,Account,Object,Datetime,Type,Subtype,Amount,Amount currency,Value,Value currency,Rate,Rate "
        "currency,"
        "Fee,Fee currency,Order ID\n"
        "302,Main Account,Staking,2023-05-02T00:00:00Z,Staking reward,,0.01000000,BTC,,,,,,,\n"
        "301,Main Account,Order,2023-06-01T10:00:00Z,Market,Sell,0.02000000,BTC,560.00,EUR,28000.00,EUR,0.00,"
        "EUR,1600000001\n");
    TRun R = Cli({QStringLiteral("import"), QStringLiteral("--file"), Export});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_TRUE(ReadAll(Data + QStringLiteral("/income.json")).contains("\"staking\""));

    const QString Out = Dir.filePath(QStringLiteral("years.csv"));
    const QStringList Summary{QStringLiteral("report"),
                              QStringLiteral("--mode"),
                              QStringLiteral("summary"),
                              QStringLiteral("--order"),
                              QStringLiteral("fifo"),
                              QStringLiteral("--out"),
                              Out};
    for (const QString& Lots : {QStringLiteral("universal"), QStringLiteral("exchange")}) {
        R = Cli(Summary + QStringList{QStringLiteral("--tax-free-months"), QStringLiteral("none"),
                                      QStringLiteral("--lots"), Lots});
        EXPECT_EQ(R.Status, 2) << Lots.toStdString();
        EXPECT_TRUE(
            R.Err.endsWith(QStringLiteral("\n1 sale without a known purchase: 0.01 BTC on 01.06.2023 "
                                          "(Bitstamp), counted at cost 0: import the missing history\n")))
            << R.Err.toStdString();
        // The reward's 100 EUR is income and the lot's cost; the part without a purchase brought in 280.
        EXPECT_EQ(
            ReadAll(Out).toStdString(),
            std::string("Year;Disposals;Proceeds;Cost;Gains;Losses;Net;Short-term net;Long-term net;"
                        "Taxable;Income;Without known purchase\r\n"
                        "2023;1;560.00;100.00;460.00;0.00;460.00;460.00;0.00;460.00;100.00;280.00;\r\n"));
    }
    // Options that are not offered are said, not guessed.
    for (const QStringList& Wrong :
         {Summary + QStringList{QStringLiteral("--lots"), QStringLiteral("wallet")},
          Summary + QStringList{QStringLiteral("--tax-free-months"), QStringLiteral("a year")},
          Summary + QStringList{QStringLiteral("--exempt-below"), QStringLiteral("-5")}}) {
        R = Cli(Wrong);
        EXPECT_EQ(R.Status, 1) << Wrong.join(u' ').toStdString();
        EXPECT_TRUE(R.Err.startsWith(QStringLiteral("tallyvane-cli: --"))) << R.Err.toStdString();
    }
}

TEST_F(CliTest, TransfersAreListedAndKeepTheirCostInReportsUnlessTurnedOff) {
    QDir().mkpath(Data);
    // No price service answers: the transfer needs none, its specified treatment does.
    WriteFile(QStringLiteral("data/config.xml"),
              "<xml><config><Data><FIAT>EUR</FIAT><PriceSource>public</PriceSource>"
              "<MarketDataURL>http://127.0.0.1:1</MarketDataURL><FXRatesURL>http://127.0.0.1:1</FXRatesURL>"
              "<FallbackMarketDataURL>http://127.0.0.1:1</FallbackMarketDataURL></Data></config></xml>");
    {
        SetFIATCurrency(QStringLiteral("EUR"));
        TFakeListener Host;
        TLedger Ledger(Host);
        const auto Add = [&](char Kind, QDate Day, const char* Exchange, TExtended Qty, TExtended Price) {
            auto E = std::make_unique<TTradeData>();
            E->Init(); // an ID of its own
            E->Date = EncodeDateTime(Day, QTime(12, 0));
            E->IsDeposit = Kind == 'D';
            E->IsWithdrawal = Kind == 'W';
            E->IsBuyer = Kind == 'D' || Kind == 'B';
            E->SymbolLeft = QStringLiteral("BTC");
            E->SymbolRight = QStringLiteral("EUR");
            E->Qty = Qty;
            E->Price = Price;
            E->Exchange = QString::fromUtf8(Exchange);
            Ledger.AddTrade(std::move(E), false);
        };
        Add('B', QDate(2018, 1, 10), "Binance", 1, 12000);
        Add('W', QDate(2019, 3, 1), "Binance", 1, 0);
        Add('D', QDate(2019, 3, 1), "Kraken", 1, 0);
        Add('S', QDate(2019, 6, 1), "Kraken", 1, 9000);
        Add('W', QDate(2019, 7, 1), "Kraken", 0.25L, 0); // to a wallet the ledger does not know
        Ledger.SetModified(true);
        TLedgerStore(Ledger).SaveTradesToFile(Data + QStringLiteral("/trades.tvn"));
    }
    TRun R = Cli({QStringLiteral("transfers")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("WithdrawalDate;DepositDate;Symbol;Withdrawn;Deposited;FromExchange;"
                                    "ToExchange;How\n"
                                    "2019-03-01 12:00:00;2019-03-01 12:00:00;BTC;1;1;Binance;Kraken;auto\n"
                                    "Unpaired withdrawals\n"
                                    "WithdrawalDate;Symbol;Withdrawn;Exchange\n"
                                    "2019-07-01 12:00:00;BTC;0.25;Kraken\n"));

    const QString Out = Dir.filePath(QStringLiteral("gains.csv"));
    const QStringList Gains{QStringLiteral("report"),
                            QStringLiteral("--mode"),
                            QStringLiteral("gains"),
                            QStringLiteral("--order"),
                            QStringLiteral("hifo"),
                            QStringLiteral("--out"),
                            Out};
    R = Cli(Gains);
    // The last withdrawal gives away coins the ledger never saw bought: a gap in the history, named.
    ASSERT_EQ(R.Status, 2) << R.Err.toStdString();
    EXPECT_EQ(R.Err, QStringLiteral("1 withdrawal or fee beyond the known purchases: 0.25 BTC on 01.07.2019 "
                                    "(Kraken): import the missing history\n"));
    EXPECT_TRUE(R.Out.endsWith(QStringLiteral("\n1 transfer between own exchanges kept at cost\n")))
        << R.Out.toStdString();
    EXPECT_TRUE(ReadAll(Out).contains(
        "1.00000000 BTC;10.01.2018 12:00:00 PM;01.06.2019 12:00:00 PM;12000.00;9000.00;-3000.00;0.00;"))
        << ReadAll(Out).toStdString();

    // Without the transfer, the deposit is a purchase whose price nobody could give: the report is
    // written, the missing price named, and the exit status says so.
    R = Cli(Gains + QStringList{QStringLiteral("--transfers"), QStringLiteral("none")});
    ASSERT_EQ(R.Status, 2) << R.Err.toStdString();
    EXPECT_TRUE(R.Err.contains(QStringLiteral("1 price could not be found (market data: ")))
        << R.Err.toStdString();
    EXPECT_TRUE(R.Err.contains(QStringLiteral("): BTC 2019-03-01; its row shows 0.00\n")))
        << R.Err.toStdString();
    EXPECT_FALSE(R.Out.contains(QStringLiteral("transfer")));
    EXPECT_TRUE(ReadAll(Out).contains("1.00000000 BTC;01.03.2019 12:00:00 PM;01.06.2019 12:00:00 PM;"))
        << ReadAll(Out).toStdString();

    QStringList Cheapest = Gains;
    Cheapest[4] = QStringLiteral("cheapest");
    for (const QStringList& Wrong :
         {Gains + QStringList{QStringLiteral("--transfers"), QStringLiteral("maybe")}, Cheapest}) {
        R = Cli(Wrong);
        EXPECT_NE(R.Status, 0);
        EXPECT_TRUE(R.Err.contains(Wrong.size() > Gains.size()
                                       ? QStringLiteral("--transfers must be pair or none")
                                       : QStringLiteral("--order must be fifo, lifo or hifo")))
            << R.Err.toStdString();
    }
}

// The ledger's holdings on each asked exchange beside what the exchange says: 0 when all agree, 1 when
// a coin differs, 2 when an exchange could not be asked. The ledger is only read.
TEST_F(CliTest, BalancesCompareTheLedgerWithWhatTheExchangesSay) {
    const std::string Secret = QByteArray("kraken secret").toBase64().toStdString();
    TFakeKraken Kraken("kk", Secret);
    Kraken.AddLedgerRow({"L1", "R1", 1614600000.5, "deposit", "", "XXBT", "1.0000000000"});
    Kraken.AddLedgerRow({"L2", "R2", 1614600100.5, "deposit", "", "ZEUR", "100.0000"});
    Kraken.Balances = {{"XXBT", "1.0000000000"}, {"ZEUR", "100.0000"}};
    TRun R = Cli({QStringLiteral("exchange"), QStringLiteral("kraken"), QStringLiteral("--api-key"),
                  QStringLiteral("kk"), QStringLiteral("--secret-file"), QStringLiteral("-"),
                  QStringLiteral("--base-url"), Kraken.BaseURL()},
                 QByteArray::fromStdString(Secret + "\n"));
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    R = Cli({QStringLiteral("sync")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out, QStringLiteral("2 new entries\n"));
    EXPECT_TRUE(QFileInfo::exists(Data + QStringLiteral("/balances.json")));
    const QByteArray Ledger = ReadAll(Data + QStringLiteral("/trades.tvn"));

    R = Cli({QStringLiteral("balances")});
    EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Out.toStdString(), "Exchange;Symbol;Ledger;Exchange;Difference\nKraken;BTC;1;1;0\n"
                                   "Kraken;EUR;100;100;0\nKraken: 2 coins agree, 0 differ\n");

    // A reward the ledger never saw, and a staked coin it does not hold.
    Kraken.Balances = {{"XXBT", "1.0500000000"}, {"ZEUR", "100.0000"}, {"DOT.S", "5.0000000000"}};
    R = Cli({QStringLiteral("balances"), QStringLiteral("Kraken")});
    EXPECT_EQ(R.Status, 1) << R.Err.toStdString();
    EXPECT_EQ(R.Out.toStdString(), "Exchange;Symbol;Ledger;Exchange;Difference\nKraken;BTC;1;1.05;-0.05\n"
                                   "Kraken;DOT;0;5;-5\nKraken;EUR;100;100;0\n"
                                   "Kraken: 1 coin agrees, 2 differ\n");
    EXPECT_EQ(ReadAll(Data + QStringLiteral("/trades.tvn")), Ledger);

    Kraken.RefuseBalances = true;
    R = Cli({QStringLiteral("balances")});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err.toStdString(),
              "Kraken: the balances could not be asked (EGeneral:Permission denied); they stay unknown\n");
    EXPECT_EQ(R.Out.toStdString(), "Exchange;Symbol;Ledger;Exchange;Difference\n"
                                   "Kraken: balances unknown: EGeneral:Permission denied\n");

    // Only enabled exchanges are asked.
    ASSERT_EQ(
        Cli({QStringLiteral("exchange"), QStringLiteral("Binance"), QStringLiteral("--disable")}).Status, 0);
    R = Cli({QStringLiteral("balances"), QStringLiteral("Binance")});
    EXPECT_NE(R.Status, 0);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("Binance is not enabled"))) << R.Err.toStdString();
    EXPECT_TRUE(Kraken.Violations().empty());
}

// What each exchange's entries add up to; a coin below 0 on one of them is history that is missing,
// named whatever form the holdings take, with exit status 2.
TEST_F(CliTest, HoldingsByExchangeNameTheHistoryThatIsMissing) {
    QDir().mkpath(Data);
    {
        SetFIATCurrency(QStringLiteral("EUR"));
        TFakeListener Host;
        TLedger Ledger(Host);
        auto Add = [&Ledger](char Kind, int Day, const char* Sym, TExtended Qty, TExtended Price,
                             const char* Exchange) {
            auto E = MakeEntry(Kind, EncodeDateTime(QDate(2021, 3, Day)), Sym, "EUR", Qty, Price);
            E->Exchange = QString::fromLatin1(Exchange);
            Ledger.AddTrade(std::move(E), false);
        };
        Add('D', 1, "BTC", 1, 0, "Kraken");
        Add('S', 2, "BTC", 0.5L, 30000, "Binance"); // the coins came from Kraken: no withdrawal, no deposit
        Add('D', 3, "EUR", 100, 0, "");
        Add('D', 4, "ETH", 2, 0, "binance"); // the same exchange, written otherwise
        TLedgerStore(Ledger).SaveTradesToFile(Data + QStringLiteral("/trades.tvn"));
    }
    const std::string Gap = "Binance: BTC \u22120.5: more sold or withdrawn than bought or deposited; "
                            "earlier history is missing\n";
    TRun R = Cli({QStringLiteral("holdings"), QStringLiteral("--by-exchange")});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out.toStdString(),
              "Exchange;Symbol;Qty\n(no exchange);EUR;100\nBinance;BTC;-0.5\nBinance;ETH;2\n"
              "Binance;EUR;15000\nKraken;BTC;1\n");
    EXPECT_EQ(R.Err.toStdString(), Gap);
    R = Cli({QStringLiteral("holdings")});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out.toStdString(), "Symbol;Qty\nBTC;0.5\nETH;2\nEUR;15100\n");
    EXPECT_EQ(R.Err.toStdString(), Gap);
}

// Values at today's prices from the key-less source; a coin listed nowhere has empty cells, is named, and
// the exit status says so.
TEST_F(CliTest, HoldingsWithTheirValueAndTheCoinsWithoutAPrice) {
    TFakePublicPrices Market;
    TFakeHttpServer Blocked;
    Blocked.Reply({451, R"({"message":"restricted"})"});
    QDir().mkpath(Data);
    WriteFile(QStringLiteral("data/config.xml"),
              "<xml><config><Data><FIAT>EUR</FIAT><PriceSource>public</PriceSource><MarketDataURL>" +
                  Market.BaseURL().toUtf8() + "</MarketDataURL><FXRatesURL>" + Market.BaseURL().toUtf8() +
                  "</FXRatesURL><FallbackMarketDataURL>" + Blocked.BaseURL().toUtf8() +
                  "</FallbackMarketDataURL></Data></config></xml>");
    {
        SetFIATCurrency(QStringLiteral("EUR"));
        TFakeListener Host;
        TLedger Ledger(Host);
        Ledger.AddTrade(MakeEntry('B', EncodeDateTime(QDate(2021, 3, 1)), "BTC", "EUR", 0.5L, 30000), false);
        Ledger.AddTrade(MakeEntry('D', EncodeDateTime(QDate(2021, 3, 2)), "NOPE", "EUR", 3), false);
        TLedgerStore(Ledger).SaveTradesToFile(Data + QStringLiteral("/trades.tvn"));
    }
    const TRun R = Cli({QStringLiteral("holdings"), QStringLiteral("--value")});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err.toStdString(),
              "No current price for NOPE; the totals leave it out\n"
              "(no exchange): EUR \u221215000: more sold or withdrawn than bought or deposited; "
              "earlier history is missing\n");
    const QStringList Lines = R.Out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 5) << R.Out.toStdString();
    EXPECT_EQ(Lines[0], QStringLiteral("Symbol;Qty;PriceFIAT;ValueFIAT;ValueBTC"));
    const double Close = TFakePublicPrices::Close("BTCEUR", QDateTime::currentSecsSinceEpoch() / 86400);
    const QStringList Btc = Lines[1].split(u';');
    ASSERT_EQ(Btc.size(), 5);
    EXPECT_EQ(Btc[0], QStringLiteral("BTC"));
    EXPECT_DOUBLE_EQ(Btc[2].toDouble(), Close);
    EXPECT_EQ(Btc[3], QString::number(0.5 * Close, 'f', 2));
    EXPECT_EQ(Btc[4], QStringLiteral("0.50000000"));
    const QStringList Eur = Lines[2].split(u';');
    ASSERT_EQ(Eur.size(), 5);
    EXPECT_EQ(Eur.mid(0, 4).join(u';'), QStringLiteral("EUR;-15000;1;-15000.00"));
    EXPECT_LT(Eur[4].toDouble(), 0); // euros in BTC go through the dollar pairs: a value of their own
    EXPECT_EQ(Lines[3], QStringLiteral("NOPE;3;;;"));
    EXPECT_EQ(Lines[4], QStringLiteral("Total;;;%1;%2")
                            .arg(QString::number(0.5 * Close - 15000, 'f', 2),
                                 QString::number(Btc[4].toDouble() + Eur[4].toDouble(), 'f', 8)));
}

// Reading commands, a report among them, run beside the window on what it has saved, and say so.
TEST_F(CliTest, ReadingWhileTheWindowHoldsTheFolderSaysSo) {
    QDir().mkpath(Data);
    TRun R = Cli({QStringLiteral("holdings")});
    ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
    EXPECT_EQ(R.Err, QString());
    TDataLock Window(Data); // as the window holds it for its whole run
    ASSERT_TRUE(Window.Acquire(0));
    const QString Out = Dir.filePath(QStringLiteral("gains.csv"));
    for (const QStringList& Command :
         {QStringList{QStringLiteral("holdings")}, QStringList{QStringLiteral("list")},
          QStringList{QStringLiteral("--wait"), QStringLiteral("0"), QStringLiteral("report"),
                      QStringLiteral("--mode"), QStringLiteral("gains"), QStringLiteral("--order"),
                      QStringLiteral("fifo"), QStringLiteral("--out"), Out}}) {
        R = Cli(Command);
        ASSERT_EQ(R.Status, 0) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.startsWith(QStringLiteral("Tallyvane is open (pid %1): this is what it has saved")
                                         .arg(QCoreApplication::applicationPid())))
            << R.Err.toStdString();
    }
}

TEST_F(CliTest, VersionShortHelpAndWordsACommandDoesNotTake) {
    TRun R = Cli({QStringLiteral("--version")});
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, QStringLiteral("tallyvane-cli 1.0.0\n"));
    for (const QStringList& Help :
         {QStringList{QStringLiteral("-h")}, QStringList{QStringLiteral("list"), QStringLiteral("-h")}}) {
        R = Cli(Help);
        EXPECT_EQ(R.Status, 0);
        EXPECT_TRUE(R.Out.contains(QStringLiteral("list"))) << R.Out.toStdString();
    }
    struct Case {
        QStringList Args;
        const char* Says;
    };
    for (const Case& C : {Case{{QStringLiteral("holdings"), QStringLiteral("BTC")},
                               "holdings takes no argument \u201cBTC\u201d"},
                          Case{{QStringLiteral("list"), QStringLiteral("trades")},
                               "list takes no argument \u201ctrades\u201d"},
                          Case{{QStringLiteral("transfers"), QStringLiteral("x"), QStringLiteral("y")},
                               "transfers takes no argument \u201cx y\u201d"}}) {
        R = Cli(C.Args);
        EXPECT_EQ(R.Status, 1);
        EXPECT_EQ(R.Err, QStringLiteral("tallyvane-cli: %1\n").arg(QString::fromUtf8(C.Says)));
    }
}
