#include "app/MainWindow.h"
#include "core/LedgerFile.h"
#include "exchanges/RequestToolkit.h"
#include "runtime/AppPaths.h"
#include "settings/SettingsSchema.h"
#include "support/FakeCurrentExchanges.h"
#include "support/FakeExchanges.h"
#include "support/FakeHttpServer.h"
#include "support/FakeLedgerListener.h"
#include "support/FakePublicPrices.h"
#include "support/MemoryKeyring.h"
#include "support/SampleLedgers.h"
#include "ui/about/AboutPage.h"
#include "ui/balances/BalancesPage.h"
#include "ui/grids/GridLayout.h"
#include "ui/grids/IncomeColumn.h"
#include "ui/grids/LedgerGrid.h"
#include "ui/grids/LedgerPage.h"
#include "ui/grids/TransferMarks.h"
#include "ui/import/CsvImportDlg.h"
#include "ui/import/ExportConfirmDlg.h"
#include "ui/menu/DonatePanel.h"
#include "ui/menu/MenuPanel.h"
#include "ui/report/ReportPanel.h"
#include "ui/report/ReportResultView.h"
#include "ui/report/ResultModels.h"
#include "ui/settings/ExchangeSettingsPanel.h"
#include "ui/settings/PriceSourcePanel.h"
#include "ui/summary/CoinListPanel.h"
#include "ui/summary/HistoChart.h"
#include "ui/summary/SummaryPage.h"
#include "ui/widgets/MessageArea.h"
#include "util/FileIO.h"
#include "util/LocaleFormats.h"
#include "util/NumberFormat.h"
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QSplineSeries>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>

#include "support/TestData.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <string_view>
#include <thread>

namespace {

class TTestWindow : public TDiziZeruMain {
  public:
    bool AskErrorYesNo(const QString& Text) override {
        Questions << Text;
        return true;
    }
    void ShellOpen(const QString& Target) override { Opened << Target; }
    QStringList Questions;
    QStringList Opened;
};

QString DataFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Tallyvane"));
}

// Reads the text of the next modal message box as the user sees it and presses Button, or its default
// button (Return).
void AnswerNextMessageBox(QString& Text, QMessageBox::StandardButton Button = QMessageBox::NoButton) {
    auto* Poll = new QTimer(qApp);
    QObject::connect(Poll, &QTimer::timeout, [Poll, &Text, Button] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Text = Box->text();
            if (Button == QMessageBox::NoButton)
                QTest::keyClick(Box, Qt::Key_Return);
            else
                QTest::mouseClick(Box->button(Button), Qt::LeftButton);
            Poll->deleteLater();
        }
    });
    Poll->start(10);
}

class MainWindowTest : public ::testing::Test {
  protected:
    // Tests point services at their fakes; every test ends with the addresses it found.
    TServiceURLs SavedURLs = ServiceURLs();
    void SetUp() override { QDir(DataFolder()).removeRecursively(); }
    void TearDown() override { ServiceURLs() = SavedURLs; }

    // Starts a window on screen, with the keyboard focus, as a person finds it.
    static void StartActive(TTestWindow& W) {
        ASSERT_TRUE(W.FormCreate());
        W.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    }
    // Starts a window whose prices answer at once, on screen.
    static void StartPriced(TTestWindow& W) {
        W.Valuation().CoinPauseMs = 0;
        W.Series().CoinPauseMs = 0;
        ASSERT_TRUE(W.FormCreate());
        W.show();
    }

    QString LedgerPath() const { return DataFolder() + QStringLiteral("/trades.tvn"); }
    // A ledger file of Count BTC deposits, written by a window that was closed.
    void SeedLedger(int Count) {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        for (int I = 0; I < Count; ++I)
            Seed.Ledger().AddTrade(MakeEntry('D', 43000 + I, "BTC", "EUR", 1), false);
        Seed.close();
    }
    int EntriesOnDisk() const {
        TFakeListener Host;
        TLedger Ledger(Host);
        TLedgerStore(Ledger).LoadTradesFromFile(LedgerPath());
        return Ledger.TradesList.Count();
    }
    // A user who set up the price service: it is the stored source.
    static void UsePriceService(TFakeHttpServer& Fake) {
        ServiceURLs().PriceService = Fake.BaseURL();
        QDir().mkpath(DataFolder());
        TSettings S;
        S.PriceSource = PaidPriceSourceName;
        WritePriceSettings(DataFolder() + QStringLiteral("/config.xml"), S);
    }
    // A price service whose coins have current prices and 180 days of closes; the last coin whose
    // series was asked for is kept.
    std::atomic<const char*> LastSeriesCoin{""}; // written on the server's thread
    void ServeCoinPrices(TFakeHttpServer& Fake) {
        UsePriceService(Fake);
        Fake.OnRequest([this](const TRecordedRequest& R) {
            const auto Has = [&](const char* S) { return R.Target.find(S) != std::string::npos; };
            const char* Coin = Has("fsym=BTC") ? "BTC" : Has("fsym=ETH") ? "ETH" : "other";
            const double Base = Has("fsym=BTC") ? 3500 : Has("fsym=ETH") ? 120 : 30;
            if (R.Path == "/data/price")
                return TFakeReply{200, "{\"USD\":" + std::to_string(Base) +
                                           ",\"BTC\":" + std::to_string(Base / 3500) + "}"};
            LastSeriesCoin = Coin;
            std::string Closes;
            const bool InBtc = Has("tsym=BTC");
            for (int I = 0; I <= 180; ++I) {
                const double V = Base * (0.8 + 0.2 * I / 180.0 + 0.03 * std::sin(I / 9.0));
                Closes += (I ? "," : "") + std::string("{\"time\":") +
                          std::to_string(1700000000 + I * 86400) +
                          ",\"close\":" + std::to_string(InBtc ? V / 3500 : V) + "}";
            }
            return TFakeReply{200, "{\"Data\":[" + Closes + "]}"};
        });
    }
    // Deposits of four coins over the last two months, in a ledger file.
    void SeedCoins() {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        const char* Coins[][2] = {{"BTC", "0.75"}, {"ETH", "6"}, {"LTC", "12"}, {"XRP", "0.5"}};
        int Day = 0;
        for (const auto& C : Coins) {
            auto T = std::make_unique<TTradeData>();
            T->Init();
            T->Date = DateTimeFromQDateTime(QDateTime::currentDateTime().addDays(-60 + 10 * Day++));
            T->IsDeposit = true;
            T->SymbolLeft = QString::fromUtf8(C[0]);
            T->SymbolRight = QStringLiteral("USD");
            T->Qty = QString::fromUtf8(C[1]).toDouble();
            Seed.Ledger().AddTrade(std::move(T), false);
        }
        Seed.close();
    }
    // The user accepts the assignment dialog as it opens.
    static void AcceptEveryImport(TTestWindow& W) {
        W.ExecImportDialog = [](TCSVImportDlg& Dialog) {
            Dialog.OKBtnClick();
            return true;
        };
    }
    // A deposits export of Rows rows.
    static QString WriteDepositRows(const QTemporaryDir& Dir, int Rows) {
        const QString File = Dir.filePath(QStringLiteral("large.csv"));
        QByteArray Csv = "Date;Symbol;Quantity;Exchange;Comment\r\n";
        for (int I = 0; I < Rows; ++I)
            Csv += "2018-02-" + QByteArray::number(1 + I % 28) + " 10:00;ETH;0.5;Wallet;row " +
                   QByteArray::number(I) + "\r\n";
        EXPECT_TRUE(SaveToFile(File, Csv).isEmpty());
        return File;
    }
    // A price service that takes 150 ms over every answer, set up as the user's source.
    static void ServeSlowly(TFakeHttpServer& Slow) {
        Slow.OnRequest([](const TRecordedRequest&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return TFakeReply{200, R"({"Response":"Error","Message":"slow"})"};
        });
        UsePriceService(Slow);
    }
    // The report page filled in for a report of the whole ledger into Report, not opened afterwards.
    static void PrepareReport(TTestWindow& W, const QString& Report) {
        W.SummaryBtnMouseDown(W.ReportBtn);
        W.ReportPage->ReportTimeCombo->setCurrentIndex(3); // the whole ledger
        W.ReportPage->FileEdit->setText(Report);
        W.ReportPage->OpenReportCheck->setChecked(false);
    }
    static bool WaitUntil(const std::function<bool()>& Done, int Ms = 10000) {
        QElapsedTimer T;
        T.start();
        while (!Done() && T.elapsed() < Ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Done();
    }
};

} // namespace

TEST_F(MainWindowTest, FirstStartCreatesFolderAndShowsSummary) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    EXPECT_TRUE(QFileInfo(DataFolder()).isDir());
    EXPECT_EQ(AppDataPath(), DataFolder() + QDir::separator());
    EXPECT_EQ(W.windowTitle(), QStringLiteral("Tallyvane"));
    EXPECT_EQ(W.AboutPage->AppTitleLbl->text(), QStringLiteral("Tallyvane 1.0.0"));
    EXPECT_EQ(W.MenuPanel->width(), 178);
    EXPECT_EQ(W.FundsTimer.interval(), 30000);
    EXPECT_TRUE(W.FundsTimer.isActive());
    EXPECT_EQ(W.ExchangeTimer.interval(), 1800000);
    EXPECT_FALSE(W.ExchangeTimer.isActive());
    EXPECT_EQ(W.Ledger().DatabaseId.size(), 36);
    W.show();
    EXPECT_TRUE(W.TabPanels[0]->isVisible());
    for (int I = 1; I < 7; ++I)
        EXPECT_FALSE(W.TabPanels[I]->isVisible()) << I;
    EXPECT_TRUE(W.SummaryBtn->isChecked());
    EXPECT_TRUE(W.SummaryBtn->testAttribute(Qt::WA_TransparentForMouseEvents));
    W.close();
    // No change to the ledger: no ledger file is written.
    EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("/trades.tvn")));
}

TEST_F(MainWindowTest, PageButtonsSwitchOnMouseDownAndStayPressed) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    QTest::mousePress(W.TradesBtn, Qt::LeftButton);
    EXPECT_TRUE(W.TabPanels[3]->isVisible());
    EXPECT_FALSE(W.TabPanels[0]->isVisible());
    QTest::mouseRelease(W.TradesBtn, Qt::LeftButton);
    EXPECT_TRUE(W.TradesBtn->isChecked()); // a click does not toggle it back
    EXPECT_FALSE(W.SummaryBtn->isChecked());
    EXPECT_FALSE(W.SummaryBtn->testAttribute(Qt::WA_TransparentForMouseEvents));
    W.SummaryBtnMouseDown(W.AboutBtn);
    EXPECT_TRUE(W.TabPanels[6]->isVisible());
    EXPECT_TRUE(W.AboutPage->LogCheck->isVisibleTo(W.TabPanels[6]));
    W.close();
}

// Every page has a shortcut, Ctrl+1 … Ctrl+8 in the order the buttons are shown, named in its tooltip;
// Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous page, also from inside a grid.
TEST_F(MainWindowTest, PagesAreReachedByTheirShortcuts) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::keyClick(&W, Qt::Key_4, Qt::ControlModifier);
    EXPECT_TRUE(W.TradesBtn->isChecked());
    EXPECT_TRUE(W.TabPanels[3]->isVisible());
    EXPECT_TRUE(W.TradesBtn->toolTip().contains(QStringLiteral("Ctrl+4")))
        << W.TradesBtn->toolTip().toStdString();
    QTest::keyClick(&W, Qt::Key_6, Qt::ControlModifier); // Balances, shown after Report
    EXPECT_TRUE(W.BalancesBtn->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(W.SettingsBtn->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(W.BalancesBtn->isChecked());
    QTest::keyClick(&W, Qt::Key_2, Qt::ControlModifier);
    W.DepositsGrid->setFocus();
    QTest::keyClick(W.DepositsGrid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(W.WithdrawalsBtn->isChecked());
    EXPECT_EQ(W.AboutBtn->accessibleName(), QStringLiteral("About"));
    W.close();
}

// A report's date is typed as in every date edit: a click into the day selects it, and the digits
// typed replace it.
TEST_F(MainWindowTest, TypingADayIntoTheReportsDateReplacesIt) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::mousePress(W.ReportBtn, Qt::LeftButton);
    W.ReportPage->ReportTimeCombo->setCurrentIndex(W.ReportPage->ReportTimeCombo->count() -
                                                   1); // a period of my own
    QDateEdit* From = W.ReportPage->DateFromEdit;
    ASSERT_TRUE(From->isVisible());
    From->setDate(QDate(2022, 1, 13));
    auto* Line = From->findChild<QLineEdit*>();
    ASSERT_NE(Line, nullptr);
    // The day's digits in the text as shown: click between them.
    const QString Shown = Line->text();
    const qsizetype Day = Shown.indexOf(QStringLiteral("13"));
    ASSERT_GE(Day, 0) << Shown.toStdString();
    // Between the day's two digits: the frame's margin, then the text before the second digit.
    const int X = Line->fontMetrics().horizontalAdvance(Shown.left(Day + 1)) + 4;
    QTest::mouseClick(Line, Qt::LeftButton, {}, QPoint(X, Line->height() / 2));
    QApplication::processEvents();
    QTest::keyClicks(Line, QStringLiteral("15"));
    QTest::keyClick(Line, Qt::Key_Tab);
    EXPECT_EQ(From->date(), QDate(2022, 1, 15)) << Line->text().toStdString();
    W.close();
}

// The page shown last and a maximised window come back at the next start; the window cannot be made
// smaller than its controls need.
TEST_F(MainWindowTest, TheLastPageAndAMaximisedWindowComeBack) {
    {
        TTestWindow W;
        ASSERT_NO_FATAL_FAILURE(StartActive(W));
        QTest::mousePress(W.TradesBtn, Qt::LeftButton);
        W.showMaximized();
        QApplication::processEvents();
        W.close();
    }
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    EXPECT_TRUE(W.TradesBtn->isChecked());
    EXPECT_TRUE(W.windowState() & Qt::WindowMaximized);
    EXPECT_GE(W.minimumWidth(), 700);
    EXPECT_GE(W.minimumHeight(), 500);
    W.close();
}

// Without prices (offline, or a coin no source lists) the summary says what it leaves out: the totals
// wrap and name the coins in their tooltip, the pie's legend names each coin as having no price, and a
// holding below 0 keeps its card, marked, with small values hidden.
TEST_F(MainWindowTest, TheSummaryWithoutPricesSaysWhatItLeavesOut) {
    for (QString* URL : {&ServiceURLs().MarketData, &ServiceURLs().FXRates, &ServiceURLs().PriceService})
        *URL = QStringLiteral("http://127.0.0.1:1");
    {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        Seed.Ledger().AddTrade(MakeEntry('D', 44000, "BTC", "EUR", 1), false);
        Seed.Ledger().AddTrade(MakeEntry('W', 44001, "ETH", "EUR", 2), false); // more than ever came
        Seed.close();
    }
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    W.CoinPanel->HideSmallSwitch->setChecked(true);
    ASSERT_TRUE(
        WaitUntil([&] { return !W.FIATLbl->toolTip().isEmpty() && W.SummaryPage->Series3->count() > 0; }));
    EXPECT_EQ(W.FIATLbl->toolTip(), QStringLiteral("No price for BTC, ETH: the total leaves them out"));
    EXPECT_TRUE(W.FIATLbl->wordWrap());
    QStringList Legend;
    for (const QPieSlice* Slice : W.SummaryPage->Series3->slices())
        Legend << Slice->label();
    EXPECT_EQ(Legend, (QStringList{QStringLiteral("BTC: no price"), QStringLiteral("ETH: no price")}));
    QStringList Cards;
    for (int Row = 0; Row < W.CoinPanel->CardCount(); ++Row)
        Cards << W.CoinPanel->CardSymbol(Row);
    EXPECT_TRUE(Cards.contains(QStringLiteral("ETH"))) << Cards.join(u' ').toStdString();
    W.close();
}

// The donation panel slides in on a click of Donate, its pictures shown once the slide ends, and goes
// at once on the next click.
TEST_F(MainWindowTest, DonateSlidesThePanelInAndOut) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    const auto Pictures = W.DonatePanel->findChildren<QLabel*>();
    ASSERT_FALSE(Pictures.isEmpty());
    EXPECT_FALSE(W.DonatePanel->isVisible());
    QTest::mouseClick(W.DonateBtn, Qt::LeftButton);
    EXPECT_TRUE(W.DonatePanel->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return Pictures.front()->isVisible(); }, 3000));
    EXPECT_EQ(W.DonatePanel->maximumWidth(), 340); // the slide ran to its end
    QTest::mouseClick(W.DonateBtn, Qt::LeftButton);
    EXPECT_FALSE(W.DonatePanel->isVisible());
    W.close();
}

TEST_F(MainWindowTest, ChangedLedgerIsSavedAtClose) {
    {
        TTestWindow W;
        ASSERT_TRUE(W.FormCreate());
        auto T = std::make_unique<TTradeData>();
        T->Init();
        T->Date = 43000;
        T->SymbolLeft = QStringLiteral("BTC");
        T->Qty = 1;
        W.Ledger().AddTrade(std::move(T), false);
        W.close();
    }
    TTestWindow Again;
    ASSERT_TRUE(Again.FormCreate());
    EXPECT_EQ(Again.Ledger().TradesList.Count(), 1);
    EXPECT_EQ(Again.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, 1);
    Again.close();
}

TEST_F(MainWindowTest, NewerLedgerEndsStartWithFileUntouched) {
    QDir().mkpath(DataFolder());
    const QString File = DataFolder() + QStringLiteral("/trades.tvn");
    QByteArray Data(96, '\0');
    qToLittleEndian<std::int32_t>(1000001, Data.data() + 4);
    ASSERT_TRUE(SaveToFile(File, Data).isEmpty());
    TTestWindow W;
    EXPECT_FALSE(W.FormCreate());
    W.FormDestroy();
    EXPECT_EQ(W.Questions, QStringList{QStringLiteral(
                               "It seems like your database was created in a newer version of Tallyvane.\r"
                               "To prevent damage, the application will close.\r\r"
                               "Do you want to download the latest Tallyvane version?")});
    EXPECT_EQ(W.Opened, QStringList{DownloadPageUrl});
    EXPECT_EQ(ReadAll(File), Data);
}

TEST_F(MainWindowTest, LedgerThatCannotBeReadIsShownAndLeftAlone) {
    // A folder where the ledger file belongs: the start-up says so in a message box and ends.
    QDir().mkpath(DataFolder() + QStringLiteral("/trades.tvn"));
    QString Shown;
    AnswerNextMessageBox(Shown);
    TTestWindow W;
    EXPECT_FALSE(W.FormCreate());
    W.FormDestroy();
    EXPECT_EQ(Shown, QStringLiteral("Cannot read trades.tvn: it is a folder"));
    EXPECT_TRUE(QFileInfo(DataFolder() + QStringLiteral("/trades.tvn")).isDir());
    EXPECT_TRUE(QDir(DataFolder() + QStringLiteral("/trades.tvn")).isEmpty());
}

// config.xml cannot be written (a folder stands in its place): the start-up goes on with the defaults and
// says why in the window's message area instead of stopping at a dialog; the close says it once more.
TEST_F(MainWindowTest, SettingsThatCannotBeWrittenAreSaidAndTheStartGoesOn) {
    QDir().mkpath(DataFolder() + QStringLiteral("/config.xml"));
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    EXPECT_TRUE(W.MessageBar->isVisible());
    EXPECT_TRUE(W.MessageBar->TextLbl->text().contains(QStringLiteral("config.xml")))
        << W.MessageBar->TextLbl->text().toStdString();
    EXPECT_TRUE(W.TabPanels[0]->isVisible()); // the summary, as on any start
    QString Shown;
    AnswerNextMessageBox(Shown);
    W.close();
    EXPECT_TRUE(W.IsShutDown());
    EXPECT_TRUE(Shown.contains(QStringLiteral("config.xml"))) << Shown.toStdString();
    EXPECT_TRUE(QFileInfo(DataFolder() + QStringLiteral("/config.xml")).isDir());
}

TEST_F(MainWindowTest, ErrorInHandlerIsShownNotThrown) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    // Logging on in a data folder where "Logs" is a file: the failure is notified, nothing escapes.
    QFile Blocker(AppDataPath() + QStringLiteral("Logs"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    W.AboutPage->LogCheck->setChecked(true);
    EXPECT_TRUE(W.Logger().LogEnabled());
    W.close();
}

TEST_F(MainWindowTest, SettingsSurviveRestartAndStayPrivate) {
    {
        TTestWindow W;
        ASSERT_TRUE(W.FormCreate());
        for (const auto& E : W.Exchanges)
            EXPECT_TRUE(E->Enabled());
        EXPECT_EQ(W.Settings().ChartMode, 1);
        W.Exchanges[exKraken]->SetAPIKey(QStringLiteral("krakenkey"));
        W.Exchanges[exKraken]->SetSecretKey(QStringLiteral("krakensecret"));
        W.close();
    }
    const QString Config = DataFolder() + QStringLiteral("/config.xml");
    ASSERT_TRUE(QFile::exists(Config));
    EXPECT_EQ(QFile::permissions(Config) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(QFile::permissions(DataFolder()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
    {
        TTestWindow W;
        ASSERT_TRUE(W.FormCreate());
        EXPECT_EQ(W.Exchanges[exKraken]->APIKey(), QStringLiteral("krakenkey"));
        EXPECT_FALSE(W.Exchanges[exKraken]->Modified);
        EXPECT_TRUE(W.ExBox->Section(exKraken).Check->isVisibleTo(W.ExBox->Section(exKraken).Header));
        // The user clears the secret: it is gone after the next start too.
        W.Exchanges[exKraken]->SetSecretKey(QString());
        W.close();
    }
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    EXPECT_EQ(W.Exchanges[exKraken]->SecretKey(), QString());
    if (const QByteArray Shots = qgetenv("TALLYVANE_SCREENSHOT_DIR"); !Shots.isEmpty()) {
        W.show();
        W.SummaryBtnMouseDown(W.SettingsBtn);
        W.ExBox->ExchangeExpandedChange(exBinance, true);
        W.grab().save(QString::fromLocal8Bit(Shots) + QStringLiteral("/settings.png"));
        W.SummaryBtnMouseDown(W.AboutBtn);
        W.grab().save(QString::fromLocal8Bit(Shots) + QStringLiteral("/about.png"));
        const char* Pairs[][2] = {{"ETH", "BTC"}, {"LTC", "BTC"}, {"BTC", "EUR"}, {"XRP", "ETH"}};
        for (int I = 0; I < 12; ++I) {
            auto T = std::make_unique<TTradeData>();
            T->Init();
            T->Date = EncodeDateTime(QDate(2018, 1, 1 + I), QTime(9 + I, 15 * (I % 4), 7));
            T->IsDeposit = I % 4 == 0;
            T->IsBuyer = I % 3 != 1;
            T->SymbolLeft = QString::fromUtf8(Pairs[I % 4][0]);
            T->SymbolRight = T->IsDeposit ? QStringLiteral("EUR") : QString::fromUtf8(Pairs[I % 4][1]);
            T->Qty = 0.25L * (I + 1);
            T->Price = T->IsDeposit ? 0 : 0.0123L * (I + 1);
            T->CommissionQty = T->IsDeposit ? 0 : 0.001L;
            T->CommissionSymbol = T->IsDeposit ? QString() : QStringLiteral("BNB");
            T->Exchange = I % 2 ? QStringLiteral("Kraken") : QStringLiteral("Binance");
            T->Comment = I == 2 ? QStringLiteral("first buy") : QString();
            W.Ledger().AddTrade(std::move(T), false);
        }
        W.FillGrids(TGridKind::All);
        W.SummaryBtnMouseDown(W.TradesBtn);
        W.TradesGrid->SelectRows(2, 3);
        QApplication::processEvents();
        W.grab().save(QString::fromLocal8Bit(Shots) + QStringLiteral("/trades.png"));
        W.SummaryBtnMouseDown(W.DepositsBtn);
        QApplication::processEvents();
        W.grab().save(QString::fromLocal8Bit(Shots) + QStringLiteral("/deposits.png"));
    }
    W.close();
}

TEST_F(MainWindowTest, CsvImportAddsRefillsAndSavesOnlyWhenRowsWereAdded) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.ExecImportDialog = [](TCSVImportDlg& Dialog) {
        Dialog.OKBtnClick();
        return true;
    };
    QTemporaryDir Dir;
    const QString HeaderOnly = Dir.filePath(QStringLiteral("h.csv"));
    ASSERT_TRUE(SaveToFile(HeaderOnly, "Date;Symbol;Quantity;Exchange;Comment\r\n").isEmpty());
    W.ImportCSV(TGridKind::Deposits, HeaderOnly);
    EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("/trades.tvn")));

    const QString File = Dir.filePath(QStringLiteral("d.csv"));
    ASSERT_TRUE(SaveToFile(File, "Date;Symbol;Quantity;Exchange;Comment\r\n"
                                 "2018-01-05 10:00;BTC;0.5;;moved\r\n2018-01-06;ETH;2;Kraken;\r\n")
                    .isEmpty());
    W.ImportCSV(TGridKind::Deposits, File);
    EXPECT_EQ(W.Ledger().TradesList.Count(), 2);
    EXPECT_EQ(W.DepositsGrid->RowCount(), 2);
    EXPECT_EQ(W.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, 0.5L);
    EXPECT_TRUE(QFile::exists(DataFolder() + QStringLiteral("/trades.tvn")));
    EXPECT_FALSE(W.Ledger().Modified());
    W.close();
}

// What a person meets with an export of their own: the Import button, the file dialog, the
// assignment dialog that read the header, and the summary, twice with the same file.
TEST_F(MainWindowTest, ImportButtonReadsACommaExportByItsHeaderNamesItsJunkAndAddsNothingTwice) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("export.csv"));
    ASSERT_TRUE(SaveToFile(File, "Date(UTC),Market,Type,Price,Amount,Fee,Fee Coin\r\n"
                                 "2021-03-01 12:00:00,ETH/BTC,BUY,0.03,2,0.001,BNB\r\n"
                                 "2021-03-02 08:30:00,ETH/BTC,SELL,0.035,1,0.0001,BTC\r\n"
                                 "2021-03-03 09:00:00, / 5,BUY,0.03,1,,\r\n"
                                 "31/31/2021,ETH/BTC,BUY,0.03,1,,\r\n")
                    .isEmpty());
    QStringList Assigned;
    auto* Poll = new QTimer(&W);
    QObject::connect(Poll, &QTimer::timeout, [&] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (auto* Files = qobject_cast<QFileDialog*>(Modal)) {
            // Typed into the dialog's name field, as a person would, and taken with Return.
            auto* Name = Files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(Name, nullptr);
            Name->setText(File);
            QTest::keyClick(Name, Qt::Key_Return);
        } else if (auto* Assign = qobject_cast<TCSVImportDlg*>(Modal)) {
            Assigned.clear();
            for (QComboBox* C : Assign->Selectors)
                Assigned << C->currentText();
            QTest::mouseClick(Assign->OKBtn, Qt::LeftButton);
        }
    });
    Poll->start(10);
    QTest::mouseClick(W.TradesBtn, Qt::LeftButton);
    QTest::mouseClick(W.TradesPage->ImportBtn, Qt::LeftButton);
    EXPECT_EQ(Assigned,
              (QStringList{QStringLiteral("Date"), QStringLiteral("Pair"), QStringLiteral("Buy / Sell"),
                           QStringLiteral("Price"), QStringLiteral("Quantity"), QStringLiteral("Fee"),
                           QStringLiteral("Fee currency")}));
    ASSERT_EQ(W.TradesGrid->RowCount(), 2);
    const TTradeData& Bought = *W.Ledger().TradesList[0];
    EXPECT_TRUE(Bought.IsBuyer);
    EXPECT_EQ(Bought.Qty, 2);
    EXPECT_EQ(Bought.CommissionSymbol, QStringLiteral("BNB"));
    EXPECT_EQ(Bought.Date, EncodeDateTime(QDate(2021, 3, 1), QTime(12, 0)));
    const QString Skipped = QStringLiteral(
        "2 rows skipped: row 4 pair not understood (\"/ 5\"), row 5 date not understood (\"31/31/2021\")");
    EXPECT_TRUE(W.MessageBar->isVisible());
    EXPECT_TRUE(
        W.MessageBar->TextLbl->text().startsWith(QStringLiteral("export.csv: Added 2 entries; ") + Skipped))
        << W.MessageBar->TextLbl->text().toStdString();
    EXPECT_EQ(EntriesOnDisk(), 2); // on disk at once

    // The same file again: nothing doubles, and the summary says why.
    QTest::mouseClick(W.TradesPage->ImportBtn, Qt::LeftButton);
    Poll->stop();
    EXPECT_EQ(W.TradesGrid->RowCount(), 2);
    EXPECT_TRUE(W.MessageBar->TextLbl->text().startsWith(
        QStringLiteral("export.csv: Added 0 entries; 2 already held; ") + Skipped))
        << W.MessageBar->TextLbl->text().toStdString();
    W.close();
}

TEST_F(MainWindowTest, SummaryShowsCardsChartAndPieWithFakePrices) {
    TFakeHttpServer Fake;
    ServeCoinPrices(Fake);
    SeedCoins();
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartPriced(W));
    ASSERT_TRUE(WaitUntil([&] {
        return W.SummaryPage->HistoChart->Series1->count() > 0 && W.SummaryPage->Series3->count() > 0;
    }));
    EXPECT_EQ(W.SummaryPage->Series3->count(), 4); // three coins, and XRP below 1 % pooled into "Other"
    EXPECT_EQ(W.CoinPanel->CardSymbol(0), QStringLiteral("BTC"));
    EXPECT_EQ(W.CoinPanel->CardCount(), 4);
    EXPECT_TRUE(W.SummaryPage->CurFIATLbl->isVisible());
    EXPECT_TRUE(W.FIATLbl->text().endsWith(QStringLiteral(" $")));
    if (const QByteArray Shots = qgetenv("TALLYVANE_SCREENSHOT_DIR"); !Shots.isEmpty()) {
        QApplication::processEvents();
        const QRectF Area = W.SummaryPage->HistoChart->chart()->plotArea();
        QMouseEvent Move(QEvent::MouseMove, Area.center() + QPointF(40, -10),
                         W.SummaryPage->HistoChart->mapToGlobal(QPoint()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(W.SummaryPage->HistoChart->viewport(), &Move);
        QApplication::processEvents();
        W.grab().save(QString::fromLocal8Bit(Shots) + QStringLiteral("/summary.png"));
    }
    W.close();
}

// Offline, a new user who bought BTC for euros: the coin has no price, and nothing shows it as worth 0.
TEST_F(MainWindowTest, OfflineACoinWithoutAPriceIsSaidNotCountedAsZero) {
    {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        SetFIATCurrency(QStringLiteral("EUR"));
        Seed.Ledger().AddTrade(MakeEntry('D', NowLocal() - 5, "EUR", "EUR", 1000), false);
        Seed.Ledger().AddTrade(MakeEntry('B', NowLocal() - 0.5, "BTC", "EUR", 0.5L, 38000), false);
        Seed.close();
    }
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartPriced(W));
    ASSERT_TRUE(WaitUntil([&] {
        return W.Work().UpdateCount() == 0 && W.CoinPanel->CardCount() > 0 &&
               W.SummaryPage->HistoChart->Series1->count() > 0;
    }));
    // The total leaves the coin out, and says so.
    EXPECT_EQ(W.FIATLbl->text().toStdString(), "-18000.00 € (1 coin without a price)");
    // The card, as its value and as its total value, chosen as a person does.
    QComboBox* Type = W.CoinPanel->CoinTypeCombo;
    Type->setFocus();
    for (const char* Expected : {"no price", "no price"}) {
        QTest::keyClick(Type, Qt::Key_Down);
        ASSERT_EQ(W.CoinPanel->CardSymbol(0), QStringLiteral("BTC"));
        EXPECT_EQ(W.CoinPanel->CardFigure(0).toStdString(), Expected) << Type->currentText().toStdString();
    }
    EXPECT_EQ(Type->currentIndex(), 2);
    // The chart of the last day leaves out the hours it cannot value: before the purchase the euros,
    // after it nothing, where the euros alone would draw the coins at 0.
    const QList<QPointF> Points = W.SummaryPage->HistoChart->Series1->points();
    EXPECT_GT(Points.size(), 5);
    EXPECT_LT(Points.size(), 24 * 60 / 8 * 3 / 4);
    for (const QPointF& P : Points)
        EXPECT_EQ(P.y(), 1000.0);
    W.close();
}

// Currencies the reference rates do not cover are marked in the list, and choosing one says what that
// means, on the Settings page and in the message area.
TEST_F(MainWindowTest, AFiatCurrencyWithoutReferenceRatesIsMarkedAndExplained) {
    TTestWindow W;
    StartActive(W);
    QComboBox* Fiat = W.CoinPanel->FIATCombo;
    const int Uah = Fiat->findText(QStringLiteral("UAH"));
    ASSERT_GE(Uah, 0);
    EXPECT_TRUE(Fiat->itemData(Uah, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("The reference rates do not cover UAH")));
    EXPECT_FALSE(Fiat->itemData(Fiat->findText(QStringLiteral("CHF")), Qt::ToolTipRole).isValid());
    struct Case {
        const char* Typed;
        const char* Note; // empty: nothing to say
    };
    for (const Case& K :
         {Case{"RUB",
               "The reference rates of RUB end on 2022-03-01: later coin prices in RUB come only from a "
               "market pair with RUB, and coins without one have no price"},
          Case{"CHF", ""},
          Case{"UAH", "The reference rates do not cover UAH: coin prices in UAH come only from a market pair "
                      "with UAH, and coins without one have no price"}}) {
        SCOPED_TRACE(K.Typed);
        Fiat->setFocus();
        QTest::keyClicks(Fiat, QString::fromLatin1(K.Typed));
        QTest::qWait(1100); // the combo's keyboard search starts afresh after a pause
        ASSERT_EQ(Fiat->currentText(), QString::fromLatin1(K.Typed));
        EXPECT_EQ(W.PricesBox->FiatNoteLbl->text().toStdString(), K.Note);
        EXPECT_EQ(W.PricesBox->FiatNoteLbl->isVisibleTo(W.PricesBox), *K.Note != 0);
        if (*K.Note) {
            EXPECT_TRUE(W.MessageBar->TextLbl->text().contains(QString::fromUtf8(K.Note)));
        }
    }
    W.close();
}

// Switching the FIAT currency prices the holdings again in it: the old figure is never shown under the
// new currency's sign. The fake service knows dollar prices only, so in francs every coin has none.
TEST_F(MainWindowTest, SwitchingTheFiatCurrencyPricesAgainInsteadOfRelabelling) {
    TFakeHttpServer Fake;
    ServeCoinPrices(Fake);
    SeedCoins();
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartPriced(W));
    ASSERT_TRUE(WaitUntil([&] {
        return W.Work().UpdateCount() == 0 && W.FIATLbl->text().endsWith(QStringLiteral(" $"));
    })) << W.FIATLbl->text().toStdString();
    const QString InDollars = W.FIATLbl->text();
    QComboBox* Fiat = W.CoinPanel->FIATCombo;
    Fiat->setFocus();
    QTest::keyClicks(Fiat, QStringLiteral("CHF"));
    ASSERT_EQ(Fiat->currentText(), QStringLiteral("CHF"));
    ASSERT_TRUE(WaitUntil([&] { return W.Work().UpdateCount() == 0; }));
    EXPECT_EQ(W.FIATLbl->text().toStdString(), "0.00 fr. (4 coins without a price)")
        << InDollars.toStdString();
    W.CoinPanel->CoinTypeCombo->setFocus();
    QTest::keyClick(W.CoinPanel->CoinTypeCombo, Qt::Key_Down); // "Value"
    EXPECT_EQ(W.CoinPanel->CardFigure(0).toStdString(), "no price");
    W.close();
}

TEST_F(MainWindowTest, FiatSwitchAndDustCoins) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.CoinPanel->FIATCombo->setCurrentText(QStringLiteral("CHF"));
    EXPECT_EQ(FIATCurrency(), QStringLiteral("CHF"));
    EXPECT_EQ(W.CoinPanel->CoinCurrencyCombo->itemText(0), QStringLiteral("CHF"));
    EXPECT_EQ(W.DepositsGrid->Model().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("CHF Price"));
    EXPECT_TRUE(W.FIATLbl->text().endsWith(QStringLiteral("fr.")));
    W.Ledger().AdjustFunds(QStringLiteral("DUST"), 0.000000005L);
    W.Ledger().AdjustFunds(QStringLiteral("ETH"), 2);
    W.RebuildCoinList();
    EXPECT_EQ(W.CoinPanel->CardCount(), 1);
    EXPECT_GE(W.SummaryPage->ChartValueCombo->findText(QStringLiteral("DUST")), 1);
    W.close();
    EXPECT_EQ(W.Settings().FIAT, QStringLiteral("CHF"));
}

// Answers the message box named Box, when it comes, with its button named Button, as a person would;
// Said gets its text. Stops with the timer it returns.
QTimer* AnswerQuestion(QWidget& W, const char* Box, const char* Button, QString& Said) {
    auto* Poll = new QTimer(&W);
    QObject::connect(Poll, &QTimer::timeout, [Box, Button, &Said] {
        auto* Question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!Question || Question->objectName() != QLatin1String(Box))
            return;
        Said = Question->text();
        QTest::mouseClick(Question->findChild<QPushButton*>(QLatin1String(Button)), Qt::LeftButton);
    });
    Poll->start(10);
    return Poll;
}

// Answers the file dialog with File and the export's confirmation with Import, as a person would;
// Seen looks at the confirmation first. Stops with the timer it returns.
QTimer* AnswerExportDialogs(QWidget& W, const QString& File, std::function<void(TExportConfirmDlg&)> Seen) {
    auto* Poll = new QTimer(&W);
    QObject::connect(Poll, &QTimer::timeout, [Seen = std::move(Seen), File] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (auto* Files = qobject_cast<QFileDialog*>(Modal)) {
            auto* Name = Files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            Name->setText(File);
            QTest::keyClick(Name, Qt::Key_Return);
        } else if (auto* Confirm = qobject_cast<TExportConfirmDlg*>(Modal)) {
            Seen(*Confirm);
            QTest::mouseClick(Confirm->ImportBtn, Qt::LeftButton);
        }
    });
    Poll->start(10);
    return Poll;
}
// The same; What and FirstPair get what the confirmation showed.
QTimer* AnswerExportDialogs(QWidget& W, const QString& File, QString& What, QString& FirstPair) {
    return AnswerExportDialogs(W, File, [&What, &FirstPair](TExportConfirmDlg& Confirm) {
        What = Confirm.WhatLbl->text();
        FirstPair = Confirm.PreviewGrid->item(0, 2)->text();
    });
}

// A Bitfinex report whose dates read both day first and year first: the window asks which, never
// guesses, and the entries carry the days the user meant.
TEST_F(MainWindowTest, AnExportWhoseDateOrderIsOpenIsAskedNotGuessed) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("bitfinex.csv"));
    ASSERT_TRUE(SaveToFile(File, "#,PAIR,AMOUNT,PRICE,FEE,FEE PERC,FEE CURRENCY,DATE,ORDER ID\n"
                                 "1,BTC/USD,0.1,40000,-4,-0.2%,USD,15-06-21 10:00:00,9\n"
                                 "2,BTC/USD,-0.1,41000,-4,-0.2%,USD,16-06-21 10:00:00,9\n")
                    .isEmpty());
    QString What, FirstPair, Question;
    QTimer* Poll = AnswerExportDialogs(W, File, What, FirstPair);
    QTimer* Answer = AnswerQuestion(W, "DateOrderQuestion", "DayFirst", Question);
    QTest::mousePress(W.TradesBtn, Qt::LeftButton);
    QTest::mouseClick(W.TradesPage->ImportBtn, Qt::LeftButton);
    Poll->stop();
    Answer->stop();
    EXPECT_EQ(Question,
              QStringLiteral("The dates of this file can be read day first or year first: is 15-06-21 "
                             "15 June 2021 or 21 June 2015?"));
    EXPECT_EQ(What, QStringLiteral("Bitfinex trades report: 2 trades"));
    ASSERT_EQ(W.Ledger().TradesList.Count(), 2);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(W.Ledger().TradesList[0]->Timestamp, Qt::UTC).date(),
              QDate(2021, 6, 15));
    W.close();
}

// The confirmation shows deposits and rewards as what they are, and says before a second import how
// many of the file's entries the ledger holds already.
TEST_F(MainWindowTest, TheImportPreviewShowsMovementsAsWhatTheyAre) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("ledgers.csv"));
    ASSERT_TRUE(
        SaveToFile(
            File,
            "\"txid\",\"refid\",\"time\",\"type\",\"subtype\",\"aclass\",\"asset\",\"amount\",\"fee\","
            "\"balance\"\n"
            "\"LA1\",\"QA1\",\"2021-03-01 10:00:00\",\"deposit\",\"\",\"currency\",\"ZEUR\",5000.0000,"
            "0.0000,5000.0000\n"
            "\"LA4\",\"SA1\",\"2021-03-05 00:10:00\",\"staking\",\"\",\"currency\",\"DOT.S\",0.0512340000,"
            "0.0000000000,10.0512340000\n")
            .isEmpty());
    QStringList Rows;
    QString What;
    QTimer* Poll = AnswerExportDialogs(W, File, [&](TExportConfirmDlg& Confirm) {
        What = Confirm.WhatLbl->text();
        Rows.clear();
        for (int R = 0; R < Confirm.PreviewGrid->rowCount(); ++R) {
            QStringList Cells;
            for (int C = 1; C < Confirm.PreviewGrid->columnCount(); ++C)
                Cells << Confirm.PreviewGrid->item(R, C)->text();
            Rows << Cells.join(u'|');
        }
    });
    QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
    QTest::mouseClick(W.LedgerPages[0]->ImportBtn, Qt::LeftButton);
    EXPECT_EQ(Rows, (QStringList{QStringLiteral("Deposit|EUR|") + FormatNumber(8, false, 5000) +
                                     QStringLiteral("||"),
                                 QStringLiteral("Staking|DOT|") + FormatNumber(8, false, 0.051234L) +
                                     QStringLiteral("||")}));
    EXPECT_EQ(What, QStringLiteral("Kraken ledgers export: 2 ledger rows"));
    QTest::mouseClick(W.LedgerPages[0]->ImportBtn, Qt::LeftButton);
    Poll->stop();
    EXPECT_EQ(What, QStringLiteral("Kraken ledgers export: 2 ledger rows; the ledger holds 2 of its entries "
                                   "already, which are not added again"));
    EXPECT_EQ(W.Ledger().TradesList.Count(), 2);
    W.close();
}

// An exchange's own export: the Import button, the file, a confirmation that names it and shows its
// first entries, then the grid; the same file again adds nothing.
TEST_F(MainWindowTest, AKnownExportIsNamedPreviewedAndImportedAsItIs) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("trades.csv"));
    ASSERT_TRUE(
        SaveToFile(File,
                   "\xEF\xBB\xBF\"Date(UTC)\",\"Pair\",\"Side\",\"Price\",\"Executed\",\"Amount\",\"Fee\"\r\n"
                   "\"2021-03-01 12:00:00\",\"DOGEUSDT\",\"BUY\",\"0.05\",\"500DOGE\",\"25USDT\","
                   "\"0.5DOGE\"\r\n"
                   "\"2021-03-02 08:30:15\",\"BTCUSDT\",\"SELL\",\"49,000.5\",\"0.02BTC\","
                   "\"980.01USDT\",\"0.00075BNB\"\r\n")
            .isEmpty());
    QString What, FirstPair;
    QTimer* Poll = AnswerExportDialogs(W, File, What, FirstPair);
    QTest::mousePress(W.TradesBtn, Qt::LeftButton);
    QTest::mouseClick(W.TradesPage->ImportBtn, Qt::LeftButton);
    EXPECT_EQ(What, QStringLiteral("Binance trade history: 2 trades"));
    EXPECT_EQ(FirstPair, QStringLiteral("DOGE / USDT"));
    ASSERT_EQ(W.TradesGrid->RowCount(), 2);
    EXPECT_EQ(W.Ledger().TradesList[1]->CommissionSymbol, QStringLiteral("BNB"));
    EXPECT_TRUE(W.MessageBar->TextLbl->text().startsWith(QStringLiteral("trades.csv: Added 2 entries")))
        << W.MessageBar->TextLbl->text().toStdString();
    EXPECT_EQ(EntriesOnDisk(), 2);
    QTest::mouseClick(W.TradesPage->ImportBtn, Qt::LeftButton);
    Poll->stop();
    EXPECT_EQ(W.TradesGrid->RowCount(), 2);
    EXPECT_TRUE(W.MessageBar->TextLbl->text().startsWith(
        QStringLiteral("trades.csv: Added 0 entries; 2 already held")))
        << W.MessageBar->TextLbl->text().toStdString();
    W.close();
}

// A report of transactions through the Deposits page: deposits, withdrawals and trades reach their
// grids and the file; rows left alone and rows skipped are said above the pages.
TEST_F(MainWindowTest, AnExportOfTransactionsFillsEachGrid) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("Coinbase-report.csv"));
    ASSERT_TRUE(SaveToFile(File,
                           "Transactions\n"
                           "User,someone@example.com,5a4f9f53a03fd1019099ae6c\n"
                           "Timestamp,Transaction Type,Asset,Quantity Transacted,Spot Price Currency,"
                           "Spot Price at Transaction,Subtotal,Total (inclusive of fees and/or spread),"
                           "Fees and/or Spread,Notes\n"
                           "2021-03-01T12:34:56Z,Buy,BTC,0.01,EUR,41500.00,415.00,416.99,1.99,\n"
                           "2021-03-03T09:00:00Z,Rewards Income,XLM,10.5,EUR,0.35,3.68,3.68,0.00,\n"
                           "2021-03-04T10:00:00Z,Send,BTC,0.001,EUR,42000.00,,,,\n"
                           "2021-03-06T12:00:00Z,Exchange Deposit,BTC,0.0004,EUR,43000.00,17.20,17.20,0.00,\n"
                           "2021-03-07T12:00:00Z,Buy,BTC,,EUR,43000.00,,,,\n")
                    .isEmpty());
    QString What, FirstPair;
    QTimer* Poll = AnswerExportDialogs(W, File, What, FirstPair);
    QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
    QTest::mouseClick(W.LedgerPages[0]->ImportBtn, Qt::LeftButton);
    Poll->stop();
    EXPECT_EQ(What.toStdString(),
              "Coinbase transaction report: 5 transactions; 1 of them cannot be read and will "
              "be named after the import");
    EXPECT_EQ(W.DepositsGrid->RowCount(), 1);
    EXPECT_EQ(W.WithdrawGrid->RowCount(), 1);
    EXPECT_EQ(W.TradesGrid->RowCount(), 1);
    EXPECT_EQ(
        W.MessageBar->TextLbl->text().toStdString(),
        "Coinbase-report.csv: Added 3 entries; 1 left alone: moves between your own Coinbase accounts; 1 row "
        "skipped: row 8 no quantity");
    EXPECT_EQ(EntriesOnDisk(), 3);
    // What the export calls income shows as such in the Kind column, and is kept beside the ledger.
    EXPECT_EQ(W.DepositsGrid->Model().index(0, W.DepositsGrid->Model().KindColumn()).data().toString(),
              QStringLiteral("Other reward"));
    EXPECT_TRUE(ReadAll(DataFolder() + QStringLiteral("/income.json")).contains("\"other\""));
    W.close();
}

TEST_F(MainWindowTest, CloseDuringImportWaitsAndKeepsTheLedgerAndTheWholeImport) {
    SeedLedger(3);
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    AcceptEveryImport(W);
    QTemporaryDir Dir;
    const QString File = WriteDepositRows(Dir, 40000);
    // The user closes the window while the import runs: the close arrives through its message processing.
    QTimer::singleShot(0, &W, [&W] { W.close(); });
    W.ImportCSV(TGridKind::Deposits, File);
    EXPECT_EQ(W.statusBar()->currentMessage(), QStringLiteral("Finishing \u2026"));
    EXPECT_FALSE(W.IsShutDown());
    QTest::mousePress(W.TradesBtn, Qt::LeftButton); // no input is taken any more
    EXPECT_FALSE(W.TabPanels[3]->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return W.IsShutDown(); }));
    EXPECT_FALSE(W.isVisible());
    EXPECT_EQ(EntriesOnDisk(), 3 + 40000);
}

TEST_F(MainWindowTest, CloseDuringReportStopsItWritesNoReportAndLeavesTheLedger) {
    TFakeHttpServer Slow;
    ServeSlowly(Slow);
    SeedLedger(40);
    const QByteArray Before = ReadAll(LedgerPath());
    QTemporaryDir Dir;
    const QString Report = Dir.filePath(QStringLiteral("gains.csv"));
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    PrepareReport(W, Report);
    ASSERT_TRUE(W.ReportPage->GenReportBtn->isEnabled());
    QTimer::singleShot(400, &W, [&W] { W.close(); });
    QElapsedTimer Took;
    Took.start();
    QTest::mouseClick(W.ReportPage->GenReportBtn, Qt::LeftButton);
    EXPECT_LT(Took.elapsed(), 5000); // stopped at the next request, not after every one
    EXPECT_EQ(W.statusBar()->currentMessage(), QStringLiteral("Finishing \u2026"));
    ASSERT_TRUE(WaitUntil([&] { return W.IsShutDown(); }));
    EXPECT_FALSE(QFile::exists(Report));
    EXPECT_EQ(ReadAll(LedgerPath()), Before);
}

TEST_F(MainWindowTest, KeyTypedInSettingsCountsWhenThePageIsLeftOrTheWindowCloses) {
    TFakeHttpServer Exchange;
    std::string SentKey;
    Exchange.OnRequest([&SentKey](const TRecordedRequest& R) {
        SentKey = R.Header("API-Key");
        return TFakeReply{200, R"({"error":[],"result":{"closed":{},"count":0}})"};
    });
    ServiceURLs().Exchanges[exKraken] = Exchange.BaseURL();
    {
        TTestWindow W;
        ASSERT_TRUE(W.FormCreate());
        W.Exchanges[exKraken]->SetSecretKey(QStringLiteral("c2VjcmV0"));
        W.show();
        W.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
        QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
        QTest::mouseClick(W.ExBox->Section(exKraken).Expand, Qt::LeftButton);
        QLineEdit* Key = W.ExBox->Section(exKraken).Edits[1];
        QLineEdit* Secret = W.ExBox->Section(exKraken).Edits[2];
        ASSERT_TRUE(Key && Secret && Key->isVisible());
        QTest::mouseClick(Key, Qt::LeftButton);
        QTest::keyClicks(Key, QStringLiteral("typed-key"));
        // Leaving the page with the focus still in the edit: the update it starts uses the key.
        QTest::mousePress(W.SummaryBtn, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !W.Updater().IsRunning(); }));
        EXPECT_EQ(SentKey, "typed-key");
        QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
        QTest::mouseClick(Secret, Qt::LeftButton);
        QTest::keyClicks(Secret, QStringLiteral("typed-secret"));
        W.close(); // straight after typing
    }
    TTestWindow Again;
    ASSERT_TRUE(Again.FormCreate());
    EXPECT_EQ(Again.Exchanges[exKraken]->APIKey(), QStringLiteral("typed-key"));
    EXPECT_EQ(Again.Exchanges[exKraken]->SecretKey(), QStringLiteral("typed-secret"));
    Again.close();
}

TEST_F(MainWindowTest, CoinbaseKeyPastedIntoSettingsLoadsItsFills) {
    const TTestEcKey Key = NewEcP256Key();
    TFakeCoinbase Coinbase("organizations/o/apiKeys/k", Key.PublicPem);
    Coinbase.AddFills(MakeFakeFills(150, 1, 1704067200123LL, "BTC", "EUR"));
    ServiceURLs().SetExchangeURL(exCoinbase, Coinbase.BaseURL());
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    W.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
    const auto& Section = W.ExBox->Section(exCoinbase);
    QTest::mouseClick(Section.Expand, Qt::LeftButton);
    QLineEdit* Name = Section.Edits[efAPIKey];
    QLineEdit* Secret = Section.Edits[efSecretKey];
    ASSERT_TRUE(Name->isVisible() && Secret->isVisible());
    QTest::mouseClick(Name, Qt::LeftButton);
    QTest::keyClicks(Name, QStringLiteral("organizations/o/apiKeys/k"));
    // The private key pasted as the portal shows it, line breaks and all.
    QTest::mouseClick(Secret, Qt::LeftButton);
    QGuiApplication::clipboard()->setText(QString::fromStdString(Key.PrivatePem));
    QTest::keySequence(Secret, QKeySequence::Paste);
    QTest::mousePress(W.SummaryBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !W.Updater().IsRunning() && W.Ledger().TradesList.Count() == 150; }))
        << W.Ledger().TradesList.Count();
    EXPECT_EQ(EntriesOnDisk(), 150);
    EXPECT_GE(Coinbase.Pages(), 2);
    EXPECT_TRUE(Coinbase.Violations().empty());
    W.close();
}

TEST_F(MainWindowTest, SecretsInAKeyringThatDoesNotAnswerAreSaidAndKept) {
    // Written where a keyring answered; the tests have no session bus, as over a remote shell.
    QDir().mkpath(DataFolder());
    const QString Config = DataFolder() + QStringLiteral("/config.xml");
    WriteAll(Config, "<xml>\r<config>\r<Secrets><Store>keyring</Store></Secrets>\r</config>\r</xml>");
    {
        TTestWindow W;
        ASSERT_TRUE(W.FormCreate());
        W.show();
        QTest::mousePress(W.AboutBtn, Qt::LeftButton);
        EXPECT_TRUE(W.AboutPage->SecretsLbl->isVisible());
        EXPECT_TRUE(W.AboutPage->SecretsLbl->text().startsWith(
            QStringLiteral("Secrets are in the desktop keyring, which does not answer now")));
        W.SummaryBtnMouseDown(W.TradesBtn);
        QTest::mouseClick(W.TradesPage->LoadExchangeTradesBtn, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !W.Updater().IsRunning(); }));
        EXPECT_EQ(W.Updater().Errors().Texts(), SecretsUnavailableText);
        W.Exchanges[exKraken]->SetAPIKey(QStringLiteral("typed-meanwhile"));
        W.close();
    }
    const QByteArray Text = ReadAll(Config);
    EXPECT_TRUE(Text.contains("<Store>keyring</Store>"));
    EXPECT_FALSE(Text.contains("<APIKey>"));

    // Without a keyring record the About page says the secrets are in config.xml.
    QFile::remove(Config);
    TTestWindow Plain;
    ASSERT_TRUE(Plain.FormCreate());
    EXPECT_EQ(Plain.AboutPage->SecretsLbl->text(),
              QStringLiteral("Secrets are stored in config.xml (no keyring found)"));
    Plain.close();
}

TEST_F(MainWindowTest, ClickingACoinCardOrTypingItsSymbolShowsThatCoin) {
    TFakeHttpServer Fake;
    ServeCoinPrices(Fake);
    SeedCoins();
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartPriced(W));
    ASSERT_TRUE(WaitUntil(
        [&] { return W.CoinPanel->CardCount() == 4 && W.SummaryPage->HistoChart->Series1->count() > 0; }));
    const int Items = W.SummaryPage->ChartValueCombo->count();
    // The chart shows a coin when its headline carries the coin's price instead of the FIAT code.
    const auto ShowsCoin = [&](const char* Sym) {
        return W.SummaryPage->ChartValueCombo->currentText() == QString::fromUtf8(Sym) &&
               std::string_view(LastSeriesCoin.load()) == Sym &&
               !W.SummaryPage->CurFIATLbl->text().startsWith(QStringLiteral("USD"));
    };

    W.SummaryBtnMouseDown(W.TradesBtn); // a card click also brings the summary back
    int Row = 0;
    while (W.CoinPanel->CardSymbol(Row) != QStringLiteral("ETH"))
        ++Row;
    QListWidget* List = W.CoinPanel->CoinList;
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(Row)).center());
    EXPECT_TRUE(W.TabPanels[0]->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return ShowsCoin("ETH"); }))
        << W.SummaryPage->CurFIATLbl->text().toStdString();

    // Typing selects at the letter that completes a name, in any case.
    W.SummaryPage->ChartValueCombo->lineEdit()->selectAll();
    QTest::keyClicks(W.SummaryPage->ChartValueCombo->lineEdit(), QStringLiteral("bt"));
    EXPECT_EQ(W.SummaryPage->ChartValueCombo->currentText(), QStringLiteral("bt"));
    QTest::keyClicks(W.SummaryPage->ChartValueCombo->lineEdit(), QStringLiteral("c"));
    EXPECT_TRUE(WaitUntil([&] { return ShowsCoin("BTC"); }));

    // A name of no coin changes nothing and is not added.
    W.SummaryPage->ChartValueCombo->lineEdit()->selectAll();
    QTest::keyClicks(W.SummaryPage->ChartValueCombo->lineEdit(), QStringLiteral("DOGE"));
    QTest::keyClick(W.SummaryPage->ChartValueCombo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(W.SummaryPage->ChartValueCombo->count(), Items);
    EXPECT_EQ(W.SummaryPage->ChartValueCombo->currentText(), QStringLiteral("BTC"));
    EXPECT_TRUE(ShowsCoin("BTC"));
    W.close();
}

TEST_F(MainWindowTest, EmptyViewsShowNoDataAndPagesNeverWidenTheWindow) {
    TTestWindow W;
    W.Valuation().CoinPauseMs = 0;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    ASSERT_TRUE(WaitUntil([&] { return W.SummaryPage->NoDataChartLbl->isVisible(); }));
    // A new user learns where the entries come from.
    EXPECT_EQ(W.SummaryPage->NoDataChartLbl->text(), EmptyLedgerText);
    // Nothing but the "no data" text: no axis with the dates of 1970.
    EXPECT_FALSE(W.SummaryPage->HistoChart->BottomAxis->isVisible());
    EXPECT_FALSE(W.SummaryPage->HistoChart->LeftAxis->isVisible());
    EXPECT_TRUE(W.SummaryPage->NoDataPortfolioLbl->isVisible());

    // A large ledger's Trades page fits the window as it is.
    for (int I = 0; I < 3000; ++I) {
        auto T = MakeEntry('B', 43000 + I * 0.01, "SOMELONGCOINNAME", "ANOTHERLONGNAME", 123456.12345678L,
                           0.00001234L, 0, "SOMELONGCOINNAME", 0.5L);
        T->Exchange = QStringLiteral("An exchange with a long name");
        T->Comment = QString(300, u'c');
        W.Ledger().AddTrade(std::move(T), false);
    }
    W.FillGrids(TGridKind::All);
    const QSize Before = W.size();
    for (TPageButton* Page :
         {W.TradesBtn, W.DepositsBtn, W.ReportBtn, W.SettingsBtn, W.AboutBtn, W.SummaryBtn}) {
        QTest::mousePress(Page, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(W.size(), Before) << Page->text().toStdString();
    }
    W.close();
}

TEST_F(MainWindowTest, FreshStartWithoutKeyPricesEverythingFromThePublicSource) {
    TFakePublicPrices Fake;
    ServiceURLs().MarketData = Fake.BaseURL();
    ServiceURLs().FXRates = Fake.BaseURL();
    {
        TTestWindow Seed; // a new user: no config.xml, no key
        ASSERT_TRUE(Seed.FormCreate());
        const TDateTime Now = DateTimeFromQDateTime(QDateTime::currentDateTime());
        Seed.Ledger().AddTrade(MakeEntry('D', Now - 60, "BTC", "USD", 0.75L), false);
        Seed.Ledger().AddTrade(MakeEntry('D', Now - 50, "ETH", "USD", 6), false);
        Seed.Ledger().AddTrade(
            MakeEntry('D', EncodeDateTime(QDate(2021, 3, 1), QTime(12, 0)), "BTC", "USD", 1), false);
        Seed.Ledger().AddTrade(
            MakeEntry('S', EncodeDateTime(QDate(2021, 3, 3), QTime(12, 0)), "BTC", "USD", 0.5L, 50000),
            false);
        Seed.close();
    }
    EXPECT_TRUE(
        ReadAll(DataFolder() + QStringLiteral("/config.xml")).contains("<PriceSource>public</PriceSource>"));
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartPriced(W));
    ASSERT_TRUE(WaitUntil([&] {
        return W.SummaryPage->HistoChart->Series1->count() > 0 && W.SummaryPage->Series3->count() > 0;
    }));
    EXPECT_GT(W.Ledger().TotalFIATValue, 0);
    EXPECT_FALSE(W.FIATLbl->text().startsWith(QStringLiteral("0.00")));
    EXPECT_GE(W.CoinPanel->CardCount(), 2);

    // A report of 2021: the lot's cost is the public close of its day, the sale brought in its own price.
    QTemporaryDir Dir;
    const QString Report = Dir.filePath(QStringLiteral("gains.csv"));
    PrepareReport(W, Report);
    QTest::mouseClick(W.ReportPage->GenReportBtn, Qt::LeftButton);
    const QString Text = QString::fromUtf8(ReadAll(Report));
    const double Cost = TFakePublicPrices::Close("BTCUSDT", UtcDayOf(2021, 3, 1)) * 0.5;
    EXPECT_TRUE(Text.contains(QStringLiteral(";%1;25000.00;").arg(FormatFixed(Cost, 2))))
        << Text.toStdString();

    // A user with a key switches to the price service on the Settings page; it stays chosen.
    QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
    ASSERT_TRUE(W.PricesBox->isVisible());
    QTest::keyClick(W.PricesBox->SourceCombo, Qt::Key_Down);
    EXPECT_EQ(W.Prices().Source(), TPriceSourceKind::PaidService);
    W.close();
    EXPECT_TRUE(ReadAll(DataFolder() + QStringLiteral("/config.xml"))
                    .contains("<PriceSource>cryptocompare</PriceSource>"));
}

TEST_F(MainWindowTest, ImportDialogRemembersTheAssignmentOfAFileLayout) {
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    QTemporaryDir Dir;
    const auto Write = [&](const char* Name, const QByteArray& Text) {
        const QString File = Dir.filePath(QString::fromLatin1(Name));
        EXPECT_TRUE(SaveToFile(File, Text).isEmpty());
        return File;
    };
    // An export whose columns are not in the program's order: amount first, then symbol and date.
    const QByteArray Header = "amount,coin,when\r\n";
    // A wrong assignment, whose import adds nothing, is not offered again.
    W.ExecImportDialog = [](TCSVImportDlg& D) {
        D.Selectors[0]->setCurrentIndex(2); // Symbol on the amounts
        D.Selectors[1]->setCurrentIndex(3); // Quantity on the coins
        D.Selectors[2]->setCurrentIndex(1);
        D.OKBtnClick();
        return true;
    };
    W.ImportCSV(TGridKind::Deposits, Write("wrong.csv", Header + "0.5,BTC,2018-01-05\r\n"));
    ASSERT_EQ(W.Ledger().TradesList.Count(), 0);
    // The user assigns the columns once, says the header is a header and names the exchange.
    W.ExecImportDialog = [](TCSVImportDlg& D) {
        EXPECT_FALSE(D.LayoutLbl->isVisibleTo(&D));
        D.DelimEdit->selectAll();
        QTest::keyClicks(D.DelimEdit, QStringLiteral(","));
        D.Selectors[0]->setCurrentIndex(3); // Quantity
        D.Selectors[1]->setCurrentIndex(2); // Symbol
        D.Selectors[2]->setCurrentIndex(1); // Date
        D.ExchangeEdit->setText(QStringLiteral("Wallet"));
        D.OKBtnClick();
        return true;
    };
    W.ImportCSV(TGridKind::Deposits, Write("january.csv", Header + "0.5,BTC,2018-01-05\r\n"));
    ASSERT_EQ(W.Ledger().TradesList.Count(), 1);

    // February's file has the same first row: the dialog opens with January's assignment.
    QString Shown;
    W.ExecImportDialog = [&Shown](TCSVImportDlg& D) {
        Shown = D.LayoutLbl->isVisibleTo(&D) ? D.LayoutLbl->text() : QString();
        D.OKBtnClick();
        return true;
    };
    W.ImportCSV(TGridKind::Deposits, Write("february.csv", Header + "2,ETH,2018-02-03\r\n"));
    EXPECT_EQ(
        Shown,
        QStringLiteral("Layout remembered from %1").arg(QDate::currentDate().toString(ShortDateFormat())));
    ASSERT_EQ(W.Ledger().TradesList.Count(), 2);
    const TTradeData& February = *W.Ledger().TradesList[1];
    EXPECT_EQ(February.SymbolLeft, QStringLiteral("ETH"));
    EXPECT_EQ(February.Qty, 2);
    EXPECT_EQ(February.Exchange, QStringLiteral("Wallet"));

    // Another first row: nothing remembered applies.
    W.ExecImportDialog = [&Shown](TCSVImportDlg& D) {
        Shown = D.LayoutLbl->isVisibleTo(&D) ? D.LayoutLbl->text() : QString();
        return false;
    };
    W.ImportCSV(TGridKind::Deposits, Write("other.csv", "coin,amount,when\r\nBTC,1,2018-03-01\r\n"));
    EXPECT_TRUE(Shown.isEmpty());

    // "Forget" drops the layout: March opens as a new file would.
    W.ExecImportDialog = [](TCSVImportDlg& D) {
        QTest::mouseClick(D.ForgetBtn, Qt::LeftButton);
        return false;
    };
    W.ImportCSV(TGridKind::Deposits, Write("march.csv", Header + "1,LTC,2018-03-02\r\n"));
    W.ExecImportDialog = [&Shown](TCSVImportDlg& D) {
        Shown = D.LayoutLbl->isVisibleTo(&D) ? D.LayoutLbl->text() : QString();
        return false;
    };
    W.ImportCSV(TGridKind::Deposits, Write("march.csv", Header + "1,LTC,2018-03-02\r\n"));
    EXPECT_TRUE(Shown.isEmpty());
    W.close();
}

TEST_F(MainWindowTest, CancelledImportShowsItsProgressAndLeavesTheLedgerFileAlone) {
    SeedLedger(3);
    const QByteArray Before = ReadAll(LedgerPath());
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    AcceptEveryImport(W);
    QTemporaryDir Dir;
    const QString File = WriteDepositRows(Dir, 60000);
    // The user watches the progress and presses Cancel in the status area.
    QString Seen;
    QTimer::singleShot(0, &W, [&W, &Seen] {
        auto* Cancel = W.statusBar()->findChild<QPushButton*>(QStringLiteral("CancelWorkBtn"));
        ASSERT_NE(Cancel, nullptr);
        for (QLabel* Label : W.statusBar()->findChildren<QLabel*>())
            if (Label->text().startsWith(QStringLiteral("Importing rows, ")))
                Seen = Label->text();
        QTest::mouseClick(Cancel, Qt::LeftButton);
    });
    W.ImportCSV(TGridKind::Deposits, File);
    EXPECT_TRUE(Seen.endsWith(QStringLiteral(" of 60000"))) << Seen.toStdString();
    EXPECT_EQ(W.Ledger().TradesList.Count(), 3);
    EXPECT_EQ(W.DepositsGrid->RowCount(), 3);
    EXPECT_EQ(W.statusBar()->findChild<QPushButton*>(QStringLiteral("CancelWorkBtn")), nullptr);
    W.close();
    EXPECT_EQ(ReadAll(LedgerPath()), Before);
}

TEST_F(MainWindowTest, CancelledExchangeUpdateKeepsOnlyTheExchangesThatEnded) {
    TFakeBinance Binance("bk", "bs");
    Binance.AddTrades("ETHBTC", 3);
    TFakeHttpServer Kraken;
    Kraken.Reply({200, "{}", "application/json", true}); // never answers
    ServiceURLs().SetExchangeURL(exBinance, Binance.BaseURL());
    ServiceURLs().SetExchangeURL(exKraken, Kraken.BaseURL());
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    W.Exchanges[exBinance]->SetAPIKey(QStringLiteral("bk"));
    W.Exchanges[exBinance]->SetSecretKey(QStringLiteral("bs"));
    W.Exchanges[exBinance]->SetPairs(QStringLiteral("ETHBTC"));
    W.Exchanges[exKraken]->SetAPIKey(QStringLiteral("kk"));
    W.Exchanges[exKraken]->SetSecretKey(QStringLiteral("c2VjcmV0"));
    W.SummaryBtnMouseDown(W.TradesBtn);
    QTest::mouseClick(W.TradesPage->LoadExchangeTradesBtn, Qt::LeftButton);
    const auto Progress = [&W] {
        for (QLabel* Label : W.statusBar()->findChildren<QLabel*>())
            if (Label->text().startsWith(QStringLiteral("Loading trades from the exchanges, ")))
                return Label->text();
        return QString();
    };
    EXPECT_TRUE(WaitUntil([&] { return Progress().endsWith(QStringLiteral("0 of 2")); }));
    // Binance ends; Kraken keeps the update running.
    EXPECT_TRUE(WaitUntil([&] { return Progress().endsWith(QStringLiteral("1 of 2")); }));
    EXPECT_EQ(W.Ledger().TradesList.Count(), 3);
    auto* Cancel = W.statusBar()->findChild<QPushButton*>(QStringLiteral("CancelWorkBtn"));
    ASSERT_NE(Cancel, nullptr);
    QElapsedTimer Took;
    Took.start();
    QTest::mouseClick(Cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !W.Updater().IsRunning(); }));
    EXPECT_LT(Took.elapsed(), 5000); // the hanging request was stopped
    EXPECT_EQ(W.statusBar()->findChild<QPushButton*>(QStringLiteral("CancelWorkBtn")), nullptr);
    EXPECT_EQ(W.Ledger().TradesList.Count(), 3);
    EXPECT_EQ(EntriesOnDisk(), 3);
    EXPECT_TRUE(W.TradesPage->LoadExchangeTradesBtn->isEnabled());
    W.close();
}

TEST_F(MainWindowTest, AStakingRewardMarkedInTheKindColumnCountsInTheYearlySummaryWithALimit) {
    QTemporaryDir Dir;
    const QString Report = Dir.filePath(QStringLiteral("summary.csv"));
    {
        TTestWindow W;
        ASSERT_NO_FATAL_FAILURE(StartActive(W));
        const QByteArray Fiat = FIATCurrency().toUtf8();
        const auto At = [](int Y, int M, int D) { return EncodeDateTime(QDate(Y, M, D), QTime(12, 0)); };
        // Prices typed and sold for money: nothing to ask a price service.
        std::int32_t Id = 0;
        for (auto& E : {MakeEntry('D', At(2023, 1, 10), "BTC", Fiat.constData(), 2, 1000),
                        MakeEntry('D', At(2023, 2, 1), "DOT", Fiat.constData(), 10, 5),
                        MakeEntry('S', At(2023, 6, 1), "BTC", Fiat.constData(), 1, 1500),
                        MakeEntry('S', At(2024, 3, 1), "BTC", Fiat.constData(), 1, 1200)}) {
            auto Entry = std::make_unique<TTradeData>(*E);
            Entry->ID = ++Id;
            W.Ledger().AddTrade(std::move(Entry), false);
        }
        W.FillGrids(TGridKind::All);

        // The DOT deposit is a staking reward: chosen in its Kind cell's drop-down.
        QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
        TLedgerGrid& Grid = *W.DepositsGrid;
        ASSERT_TRUE(WaitUntil([&] { return Grid.RowCount() == 2; }));
        const int Column = Grid.Model().KindColumn();
        ASSERT_EQ(Grid.Model().headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QStringLiteral("Kind"));
        const int Row = Grid.Model().EntryAt(0)->SymbolLeft == QStringLiteral("DOT") ? 0 : 1;
        const QModelIndex Cell = Grid.Model().index(Row, Column);
        EXPECT_EQ(Cell.data().toString(), QStringLiteral("Deposit"));
        Grid.setFocus();
        Grid.setCurrentIndex(Cell);
        QTest::keyClick(&Grid, Qt::Key_F2);
        auto* Choice = qobject_cast<QComboBox*>(QApplication::focusWidget());
        ASSERT_NE(Choice, nullptr);
        EXPECT_EQ(Choice->count(), 7);
        QTest::keyClick(Choice, Qt::Key_Down); // from "Deposit" to "Staking"
        QTest::keyClick(Choice, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return Cell.data().toString() == QStringLiteral("Staking"); }));
        EXPECT_TRUE(ReadAll(DataFolder() + QStringLiteral("/income.json")).contains("\"staking\""));

        PrepareReport(W, Report);
        TReportPanel& Page = *W.ReportPage;
        // The mode chosen with the keyboard, as a user does: the last item.
        Page.ReportModeCombo->setFocus();
        QTest::keyClick(Page.ReportModeCombo, Qt::Key_End);
        ASSERT_EQ(Page.ReportModeCombo->currentText(), QStringLiteral("Yearly summary"));
        ASSERT_TRUE(Page.ExemptEdit->isVisible());
        QTest::mouseClick(Page.ExemptEdit, Qt::LeftButton);
        QTest::keyClicks(Page.ExemptEdit, QStringLiteral("600"));
        QTest::mouseClick(Page.GenReportBtn, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Report); }));
        // 2023: 500 short-term, below the limit, and 50 of staking income; 2024: 200, held past the year.
        EXPECT_EQ(ReadAll(Report).toStdString(),
                  std::string("Year;Disposals;Proceeds;Cost;Gains;Losses;Net;Short-term net;Long-term net;"
                              "Taxable;Income;Without known purchase\r\n"
                              "2023;1;1500.00;1000.00;500.00;0.00;500.00;500.00;0.00;0.00;50.00;0.00;\r\n"
                              "2024;1;1200.00;1000.00;200.00;0.00;200.00;0.00;200.00;0.00;0.00;0.00;\r\n"));
        EXPECT_TRUE(Page.ReportResultLbl->text().startsWith(QStringLiteral("Wrote 2 rows to ")));
        W.close();
    }
    // The choices and the mark are there at the next start.
    TTestWindow Again;
    ASSERT_TRUE(Again.FormCreate());
    EXPECT_EQ(Again.ReportPage->ReportModeCombo->currentIndex(), 2);
    EXPECT_EQ(Again.ReportPage->ExemptEdit->text(), QStringLiteral("600"));
    EXPECT_EQ(Again.IncomeColumn->Marks().size(), 1u);
}

TEST_F(MainWindowTest, CancelledReportStopsAtTheNextRequestAndWritesNothing) {
    TFakeHttpServer Slow;
    ServeSlowly(Slow);
    SeedLedger(40);
    QTemporaryDir Dir;
    const QString Report = Dir.filePath(QStringLiteral("gains.csv"));
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    PrepareReport(W, Report);
    QTimer::singleShot(400, &W, [&W] {
        if (auto* Cancel = W.statusBar()->findChild<QPushButton*>(QStringLiteral("CancelWorkBtn")))
            QTest::mouseClick(Cancel, Qt::LeftButton);
    });
    QElapsedTimer Took;
    Took.start();
    QTest::mouseClick(W.ReportPage->GenReportBtn, Qt::LeftButton);
    EXPECT_LT(Took.elapsed(), 5000);
    EXPECT_FALSE(QFile::exists(Report));
    EXPECT_FALSE(W.IsClosing()); // only the report stopped
    EXPECT_TRUE(W.ReportPage->GenReportBtn->isEnabled());
    W.close();
}

namespace {

// Opens a grid row's context menu as a right click does and chooses the item of that caption.
void ChooseFromRowMenu(TLedgerGrid* Grid, int Row, const QString& Item) {
    auto* Poll = new QTimer(qApp);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Item] {
        auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!Menu)
            return;
        for (QAction* A : Menu->actions())
            if (A->text() == Item)
                Menu->setActiveAction(A);
        QTest::keyClick(Menu, Qt::Key_Return);
        Poll->deleteLater();
    });
    Poll->start(10);
    const QRect Cell = Grid->visualRect(Grid->Model().index(Row, 1));
    QContextMenuEvent Click(QContextMenuEvent::Mouse, Cell.center(),
                            Grid->viewport()->mapToGlobal(Cell.center()));
    QApplication::sendEvent(Grid->viewport(), &Click);
}

// In the next pairing dialog: moves Down times down the list of candidates and presses OK.
void PickInPairingDialog(int Down, QStringList& Shown) {
    auto* Poll = new QTimer(qApp);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Down, &Shown] {
        QWidget* Dialog = QApplication::activeModalWidget();
        if (!Dialog || Dialog->objectName() != QStringLiteral("TransferPairDialog"))
            return;
        auto* List = Dialog->findChild<QListWidget*>();
        for (int I = 0; I < List->count(); ++I)
            Shown << List->item(I)->text();
        for (int I = 0; I < Down; ++I)
            QTest::keyClick(List, Qt::Key_Down);
        QTest::mouseClick(Dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        Poll->deleteLater();
    });
    Poll->start(10);
}

} // namespace

// Both markets refuse this region: the report is written in its layout, and the user is told which prices
// are missing and why, in a warning to answer and beside the result.
TEST_F(MainWindowTest, AReportWithMissingPricesSaysWhichAndWhy) {
    TFakePublicPrices Rates;
    TFakeHttpServer Blocked;
    Blocked.OnRequest([](const TRecordedRequest&) {
        // Slow enough for the report page to show its progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return TFakeReply{451, R"({"code":0,"msg":"Service unavailable from a restricted location."})"};
    });
    ServiceURLs().MarketData = Blocked.BaseURL();
    ServiceURLs().FallbackMarketData = Blocked.BaseURL();
    ServiceURLs().FXRates = Rates.BaseURL();
    {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        SetFIATCurrency(QStringLiteral("EUR"));
        for (int Day = 1; Day <= 7; ++Day)
            Seed.Ledger().AddTrade(
                MakeEntry('D', EncodeDateTime(QDate(2018, 1, Day), QTime(12, 0)), "BTC", "EUR", 1), false);
        Seed.Ledger().AddTrade(
            MakeEntry('S', EncodeDateTime(QDate(2018, 2, 1), QTime(12, 0)), "BTC", "EUR", 7, 9000), false);
        Seed.close();
    }
    QTemporaryDir Dir;
    const QString Report = Dir.filePath(QStringLiteral("gains.csv"));
    TTestWindow W;
    StartActive(W);
    PrepareReport(W, Report);
    QString Shown;
    AnswerNextMessageBox(Shown);
    QStringList Statuses;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        const QString Text = W.ReportPage->ReportStatusLbl->text();
        if (!Text.isEmpty() && (Statuses.isEmpty() || Statuses.last() != Text))
            Statuses << Text;
    });
    Watch.start(5);
    QTest::mouseClick(W.ReportPage->GenReportBtn, Qt::LeftButton);
    Watch.stop();
    // The prices of the seven days are looked up before the pass, and the page shows how far that is.
    ASSERT_FALSE(Statuses.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Fetching prices: [0-7] of 7 days$"))
                    .match(Statuses.first())
                    .hasMatch())
        << Statuses.join(u'|').toStdString();
    const QString Expected = QStringLiteral("7 prices could not be found (market data: HTTP 451): BTC "
                                            "2018-01-01, BTC 2018-01-02, BTC 2018-01-03, "
                                            "BTC 2018-01-04, BTC 2018-01-05, …; their rows show 0.00");
    EXPECT_EQ(Shown.toStdString(), Expected.toStdString());
    EXPECT_TRUE(W.ReportPage->ReportResultLbl->text().endsWith(u'\n' + Expected))
        << W.ReportPage->ReportResultLbl->text().toStdString();
    EXPECT_EQ(ReadAll(Report).count('\n'), 8); // the header and a row per lot sold
    // Each market was asked once per task, not once per price (the window's own refresh of current
    // values and its chart may ask at the same time as the report), and the window said why it gave
    // nothing.
    EXPECT_LE(Blocked.RequestCount(), 6u);
    EXPECT_TRUE(W.MessageBar->TextLbl->text().contains(
        QStringLiteral("Market data from %1 is not available here (HTTP 451); using ")
            .arg(QUrl(Blocked.BaseURL()).authority())))
        << W.MessageBar->TextLbl->text().toStdString();
}

TEST_F(MainWindowTest, TransfersAreMarkedPairedByHandAndTurnedOffOnTheReportPage) {
    // Offline: the transfer needs no price.
    for (QString* URL : {&ServiceURLs().MarketData, &ServiceURLs().FXRates, &ServiceURLs().PriceService})
        *URL = QStringLiteral("http://127.0.0.1:1");
    const auto At = [](int Y, int M, int D) { return EncodeDateTime(QDate(Y, M, D), QTime(12, 0)); };
    {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        SetFIATCurrency(QStringLiteral("EUR"));
        const auto Add = [&Seed](char Kind, TDateTime Date, const char* Exchange, TExtended Price) {
            auto E = MakeEntry(Kind, Date, "BTC", "EUR", 1, Price);
            E->Exchange = QString::fromUtf8(Exchange);
            TTradeData Fresh;
            Fresh.Init();
            E->ID = Fresh.ID;
            Seed.Ledger().AddTrade(std::move(E), false);
        };
        Add('B', At(2018, 1, 10), "Binance", 12000);
        Add('W', At(2019, 3, 1), "Binance", 0);
        Add('D', At(2019, 3, 1), "Kraken", 0);
        Add('D', At(2019, 3, 20), "Kraken", 0); // too late for the rule
        Add('S', At(2019, 6, 1), "Kraken", 9000);
        Seed.Ledger().SetModified(true);
        Seed.close();
    }
    QTemporaryDir Dir;
    const QString Report = Dir.filePath(QStringLiteral("gains.csv"));
    {
        TTestWindow W;
        ASSERT_TRUE(W.FormCreate());
        W.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
        // The report page: on by default, the moved coin keeps its date; off, the deposit is a purchase.
        PrepareReport(W, Report);
        QCheckBox* Transfers = W.ReportPage->TransfersCheck;
        ASSERT_TRUE(Transfers->isChecked());
        // Offline, the deposit that no withdrawal explains has no price: the warning is answered.
        QString Shown;
        AnswerNextMessageBox(Shown);
        QTest::mouseClick(W.ReportPage->GenReportBtn, Qt::LeftButton);
        EXPECT_TRUE(Shown.startsWith(QStringLiteral("1 price could not be found"))) << Shown.toStdString();
        EXPECT_TRUE(ReadAll(Report).contains("1.00000000 BTC;10.01.2018 12:00:00 PM;01.06.2019"));
        EXPECT_TRUE(W.ReportPage->ReportResultLbl->text().contains(
            QStringLiteral("; 1 transfer between own exchanges kept at cost\n")))
            << W.ReportPage->ReportResultLbl->text().toStdString();
        QTest::mouseClick(Transfers, Qt::LeftButton, {}, QPoint(8, Transfers->height() / 2));
        ASSERT_FALSE(Transfers->isChecked());
        AnswerNextMessageBox(Shown);
        QTest::mouseClick(W.ReportPage->GenReportBtn, Qt::LeftButton);
        EXPECT_TRUE(ReadAll(Report).contains("1.00000000 BTC;01.03.2019 12:00:00 PM;01.06.2019"));
        EXPECT_FALSE(W.ReportPage->ReportResultLbl->text().contains(QStringLiteral("transfer")));

        // The withdrawal's row names where the coins went; paired by hand with the later deposit.
        QTest::mousePress(W.WithdrawalsBtn, Qt::LeftButton);
        TLedgerGridModel& Withdrawals = W.WithdrawGrid->Model();
        const int Column = Withdrawals.TransferColumn();
        ASSERT_GE(Column, 0);
        EXPECT_EQ(Withdrawals.headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QStringLiteral("Transfer"));
        EXPECT_TRUE(Withdrawals.CellText(0, Column).startsWith(QStringLiteral("to Kraken, 3/1/")))
            << Withdrawals.CellText(0, Column).toStdString();
        QStringList Candidates;
        PickInPairingDialog(1, Candidates);
        ChooseFromRowMenu(W.WithdrawGrid, 0, QStringLiteral("Pair with deposit\u2026"));
        ASSERT_EQ(Candidates.size(), 2);
        EXPECT_TRUE(Candidates[0].startsWith(QStringLiteral("3/1/"))) << Candidates[0].toStdString();
        EXPECT_TRUE(Withdrawals.CellText(0, Column).startsWith(QStringLiteral("to Kraken, 3/20/")))
            << Withdrawals.CellText(0, Column).toStdString();
        EXPECT_TRUE(Withdrawals.CellText(0, Column).endsWith(QStringLiteral("(by hand)")));

        // The deposit the rule chose is free now. The user takes the pairing back: "Not a transfer" on
        // the later deposit, and the rule pairs the withdrawal with the first one again.
        QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
        TLedgerGridModel& Deposits = W.DepositsGrid->Model();
        const int DepositColumn = Deposits.TransferColumn();
        EXPECT_EQ(Deposits.CellText(0, DepositColumn), QString());
        EXPECT_TRUE(Deposits.CellText(1, DepositColumn).startsWith(QStringLiteral("from Binance")));
        ChooseFromRowMenu(W.DepositsGrid, 1, QStringLiteral("Not a transfer"));
        EXPECT_EQ(Deposits.CellText(1, DepositColumn), QString());
        EXPECT_TRUE(Deposits.CellText(0, DepositColumn).startsWith(QStringLiteral("from Binance")));
        W.close();
    }
    EXPECT_TRUE(ReadAll(DataFolder() + QStringLiteral("/transfers.json")).contains("NotTransfers"));
    // After a restart the choice holds.
    TTestWindow Again;
    ASSERT_TRUE(Again.FormCreate());
    const QString Mark =
        Again.WithdrawGrid->Model().CellText(0, Again.WithdrawGrid->Model().TransferColumn());
    EXPECT_TRUE(Mark.startsWith(QStringLiteral("to Kraken, 3/1/"))) << Mark.toStdString();
    EXPECT_FALSE(Mark.endsWith(QStringLiteral("(by hand)")));
    EXPECT_TRUE(Again.TransferMarks->Choices().IsNotTransfer(Again.Ledger().TradesList[3]->ID));
    Again.close();
}

namespace {

// Types Text over a grid cell's value as a person does: F2 opens the editor, Ctrl+A selects what it
// holds, Return ends the edit.
void TypeIntoCell(TLedgerGrid* Grid, int Row, int Column, const QString& Text) {
    Grid->setFocus();
    Grid->setCurrentIndex(Grid->Model().index(Row, Column));
    QTest::keyClick(Grid, Qt::Key_F2);
    QWidget* Editor = QApplication::focusWidget();
    ASSERT_NE(Editor, Grid);
    QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
    if (Text.isEmpty())
        QTest::keyClick(Editor, Qt::Key_Backspace);
    QTest::keyClicks(Editor, Text);
    QTest::keyClick(Editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor hands its text over from the event loop
}

} // namespace

// A new trade typed as in any spreadsheet: Tab moves from cell to cell along the row and stays in the
// grid, Shift+Tab goes back, and a cell entered for editing has its text selected, so typing replaces it.
TEST_F(MainWindowTest, TabMovesThroughANewTradesCellsAndTypingReplacesWhatACellShows) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::mousePress(W.TradesBtn, Qt::LeftButton);
    QPushButton* Add = nullptr;
    for (QPushButton* B : W.TradesPage->findChildren<QPushButton*>())
        if (B->text() == QStringLiteral("+"))
            Add = B;
    ASSERT_NE(Add, nullptr);
    QTest::mouseClick(Add, Qt::LeftButton);
    const auto Typing = [] { return QApplication::focusWidget(); };
    const auto InGrid = [&] { return Typing() && W.TradesGrid->isAncestorOf(Typing()); };
    const auto Column = [&] { return W.TradesGrid->currentIndex().column(); };
    QTest::keyClicks(Typing(), QStringLiteral("2021-03-01 10:00"));
    QTest::keyClick(Typing(), Qt::Key_Tab);
    ASSERT_TRUE(InGrid()) << Typing()->metaObject()->className();
    EXPECT_EQ(Column(), 1); // Buy or Sell: Buy as offered
    QTest::keyClick(Typing(), Qt::Key_Tab);
    ASSERT_TRUE(InGrid()) << Typing()->metaObject()->className();
    EXPECT_EQ(Column(), 2);
    QTest::keyClicks(Typing(), QStringLiteral("BTC/EUR"));
    QTest::keyClick(Typing(), Qt::Key_Tab);
    QTest::keyClicks(Typing(), QStringLiteral("0.5"));
    QTest::keyClick(Typing(), Qt::Key_Tab);
    QTest::keyClicks(Typing(), QStringLiteral("30000"));
    // Back to the quantity with Shift+Tab, its text selected: typing replaces it.
    QTest::keyClick(Typing(), Qt::Key_Backtab, Qt::ShiftModifier); // Shift+Tab, as a keyboard sends it
    ASSERT_TRUE(InGrid());
    EXPECT_EQ(Column(), 3);
    QTest::keyClicks(Typing(), QStringLiteral("0.25"));
    QTest::keyClick(Typing(), Qt::Key_Tab);
    QTest::keyClick(Typing(), Qt::Key_Tab);
    ASSERT_TRUE(InGrid());
    EXPECT_EQ(Column(), 5);
    QTest::keyClicks(Typing(), QStringLiteral("2.7"));
    QTest::keyClick(Typing(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(W.Ledger().TradesList.Count(), 1);
    const TTradeData& T = *W.Ledger().TradesList[0];
    EXPECT_EQ(T.SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(T.Qty, 0.25L);
    EXPECT_EQ(T.Price, 30000);
    EXPECT_EQ(T.CommissionQty, 2.7L);
    EXPECT_EQ(T.CommissionSymbol, QStringLiteral("EUR"));
    // The fee cell shows "2.70000000 EUR" now; typing into it after F2 replaces that text.
    QTest::keyClick(W.TradesGrid, Qt::Key_F2);
    QTest::keyClicks(Typing(), QStringLiteral("0.001 BNB"));
    QTest::keyClick(Typing(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(T.CommissionQty, 0.001L);
    EXPECT_EQ(T.CommissionSymbol, QStringLiteral("BNB"));
    W.close();
}

TEST_F(MainWindowTest, TypedValuesThatAreNotValuesAreRefusedInWordsAndDatesReadAsIso) {
    SeedLedger(1); // 1 BTC deposited
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
    TLedgerGridModel& Model = W.DepositsGrid->Model();
    const TTradeData* Entry = W.Ledger().TradesList[0];
    struct Case {
        int Column;
        const char* Typed;
        const char* Says;
    };
    for (const Case& C :
         {Case{2, "abc", "\u201cabc\u201d is not a quantity: type a number above 0, as 1,234.56 or 1234.56."},
          Case{2, "-5", "\u201c-5\u201d is not a quantity"}, Case{1, "", "A symbol is needed (BTC)."},
          Case{0, "31.02.2021", "\u201c31.02.2021\u201d is not a date: type it as 3/1/2021 or 2021-03-01"}}) {
        const QString Shown = Model.CellText(0, C.Column);
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, 0, C.Column, QString::fromUtf8(C.Typed)));
        EXPECT_TRUE(W.statusBar()->currentMessage().startsWith(QString::fromUtf8(C.Says)))
            << W.statusBar()->currentMessage().toStdString();
        EXPECT_EQ(Model.CellText(0, C.Column), Shown); // the stored value, not the typed text
    }
    EXPECT_EQ(Entry->Qty, 1);
    EXPECT_EQ(W.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, 1);
    // An ISO date is read whatever the locale, and the cell shows it as stored.
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, 0, 0, QStringLiteral("2021-03-01 14:30")));
    EXPECT_EQ(QDateTimeFromDateTime(Entry->Date), QDateTime(QDate(2021, 3, 1), QTime(14, 30)));
    EXPECT_EQ(Model.CellText(0, 0), RowCellText(TGridKind::Deposits, *Entry, 0));
    // The report page takes whole months only.
    QTest::mousePress(W.ReportBtn, Qt::LeftButton);
    W.ReportPage->TaxFreeEdit->clear();
    QTest::keyClicks(W.ReportPage->TaxFreeEdit, QStringLiteral("1a2"));
    EXPECT_EQ(W.ReportPage->TaxFreeEdit->text(), QStringLiteral("12"));
    W.close();
}

// A slip of the finger, corrected at once: the holdings are what the rows add up to, also after a
// restart.
TEST_F(MainWindowTest, AHugeQuantityTypedAndCorrectedLeavesTheHoldingsExact) {
    SeedLedger(2); // two deposits of 1 BTC
    {
        TTestWindow W;
        ASSERT_NO_FATAL_FAILURE(StartActive(W));
        QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
        for (const char* Typed : {"99999999999999999999999999999", "0.3"})
            ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, 0, 2, QString::fromUtf8(Typed)));
        TExtended Rows = 0;
        W.Ledger().TradesList.ForEach([&Rows](int, const TTradeData* E) { Rows += E->Qty; });
        EXPECT_EQ(Rows, 1.3L);
        EXPECT_EQ(W.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, Rows);
        W.close();
    }
    TTestWindow Again;
    ASSERT_TRUE(Again.FormCreate());
    EXPECT_EQ(Again.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, 1.3L);
    Again.close();
}

TEST_F(MainWindowTest, ATypedRowIsOnDiskWithinSecondsAndSigtermClosesTheOrderlyWay) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
    W.DepositsGrid->setFocus();
    QTest::keyClick(W.DepositsGrid, Qt::Key_Insert);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    const int Row = W.DepositsGrid->RowCount() - 1;
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, Row, 0, QStringLiteral("2021-03-01")));
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, Row, 1, QStringLiteral("BTC")));
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, Row, 2, QStringLiteral("0.5")));
    ASSERT_EQ(W.Ledger().TradesList.Count(), 1);
    // Saved while the window stays open, as a kill -9 would find it.
    EXPECT_TRUE(WaitUntil([&] { return EntriesOnDisk() == 1; }, 8000));
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, Row, 2, QStringLiteral("0.75")));
    // A logout's SIGTERM closes the window the orderly way: the last change is saved too.
    std::raise(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return W.IsShutDown(); }, 5000));
    TFakeListener Host;
    TLedger Ledger(Host);
    TLedgerStore(Ledger).LoadTradesFromFile(LedgerPath());
    ASSERT_EQ(Ledger.TradesList.Count(), 1);
    EXPECT_EQ(Ledger.TradesList[0]->Qty, 0.75L);
}

TEST_F(MainWindowTest, ANewRowStaysMarkedAndOutOfTheHoldingsUntilItIsComplete) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::mousePress(W.TradesBtn, Qt::LeftButton);
    W.TradesGrid->setFocus();
    QTest::keyClick(W.TradesGrid, Qt::Key_Insert);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    const int Row = W.TradesGrid->RowCount() - 1;
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.TradesGrid, Row, 0, QStringLiteral("2021-03-01")));
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.TradesGrid, Row, 2, QStringLiteral("abc")));
    EXPECT_EQ(W.statusBar()->currentMessage(),
              QStringLiteral("\u201cabc\u201d is not a pair: type it as BTC/EUR."));
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.TradesGrid, Row, 2, QStringLiteral("ETH/BTC")));
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.TradesGrid, Row, 3, QStringLiteral("2")));
    TLedgerGridModel& Model = W.TradesGrid->Model();
    // A cell is marked when it does not look like the date cell, which is filled.
    const auto Marked = [&](int Column) {
        return Model.data(Model.index(Row, Column), Qt::BackgroundRole) !=
               Model.data(Model.index(Row, 0), Qt::BackgroundRole);
    };
    EXPECT_TRUE(Marked(1)); // the side and the price are still missing
    EXPECT_TRUE(Marked(4));
    EXPECT_FALSE(Marked(3));
    EXPECT_EQ(Model.data(Model.index(Row, 2), Qt::ToolTipRole).toString(),
              QStringLiteral("Not in the ledger yet: fill in Buy or Sell, the price."));
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.TradesGrid, Row, 4, QStringLiteral("0.03")));
    EXPECT_EQ(W.Ledger().TradesList.Count(), 0);
    EXPECT_EQ(W.Ledger().FundsList.Find(QStringLiteral("ETH")), nullptr);
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.TradesGrid, Row, 1, QStringLiteral("Buy")));
    ASSERT_EQ(W.Ledger().TradesList.Count(), 1);
    EXPECT_FALSE(Marked(1));
    EXPECT_FALSE(Model.data(Model.index(Row, 1), Qt::ToolTipRole).isValid());
    ASSERT_NE(W.Ledger().FundsList.Find(QStringLiteral("ETH")), nullptr);
    EXPECT_EQ(W.Ledger().FundsList.Find(QStringLiteral("ETH"))->Qty, 2);
    W.close();
}

TEST_F(MainWindowTest, APageChangePutsTheFocusOnThatPageAndTheFiatListIsNotEdited) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    const QString Fiat = FIATCurrency();
    QTest::mouseClick(W.CoinPanel->FIATCombo, Qt::LeftButton);
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                      : W.CoinPanel->FIATCombo,
                    Qt::Key_Escape);
    for (TPageButton* Page : {W.DepositsBtn, W.ReportBtn, W.SummaryBtn}) {
        QTest::mousePress(Page, Qt::LeftButton);
        QWidget* Focused = QApplication::focusWidget();
        ASSERT_NE(Focused, nullptr) << Page->text().toStdString();
        EXPECT_NE(Focused, W.CoinPanel->FIATCombo) << Page->text().toStdString();
    }
    QTest::mousePress(W.ReportBtn, Qt::LeftButton);
    EXPECT_TRUE(W.ReportPage->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("USD"));
    EXPECT_EQ(FIATCurrency(), Fiat); // typed on the page, not into the currency
    // In the currency list itself, typing a code selects it; no other text can come of it.
    W.CoinPanel->FIATCombo->setFocus();
    QTest::keyClicks(W.CoinPanel->FIATCombo, QStringLiteral("USD"));
    EXPECT_EQ(FIATCurrency(), QStringLiteral("USD"));
    QTest::keyClicks(W.CoinPanel->FIATCombo, QStringLiteral("QQQ"));
    EXPECT_TRUE(W.CoinPanel->FIATCombo->findText(FIATCurrency()) >= 0) << FIATCurrency().toStdString();
    W.close();
}

TEST_F(MainWindowTest, AFailedExchangeUpdateIsSaidInTheWindowWithoutANotificationService) {
    TFakeHttpServer Kraken; // refuses the key, in its own words
    Kraken.Reply({200, R"({"error":["EAPI:Invalid key"]})", "application/json"});
    ServiceURLs().SetExchangeURL(exKraken, Kraken.BaseURL());
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_FALSE(W.MessageBar->isVisible());
    W.Exchanges[exKraken]->SetAPIKey(QStringLiteral("kk"));
    W.Exchanges[exKraken]->SetSecretKey(QStringLiteral("c2VjcmV0"));
    W.SummaryBtnMouseDown(W.TradesBtn);
    QTest::mouseClick(W.TradesPage->LoadExchangeTradesBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return W.MessageBar->isVisible(); }));
    EXPECT_TRUE(W.MessageBar->TextLbl->text().contains(QStringLiteral("Kraken")));
    EXPECT_TRUE(W.MessageBar->TextLbl->text().contains(QStringLiteral("EAPI:Invalid key")))
        << W.MessageBar->TextLbl->text().toStdString();
    // Still there on another page, until the user closes it.
    QTest::mousePress(W.SummaryBtn, Qt::LeftButton);
    EXPECT_TRUE(W.MessageBar->isVisible());
    QTest::mouseClick(W.MessageBar->CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(W.MessageBar->isVisible());
    W.close();
}

TEST_F(MainWindowTest, DeleteAsksNamingHowManyEntriesAndNoKeepsThem) {
    SeedLedger(3);
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
    W.DepositsGrid->SelectRows(0, 1);
    QString Asked;
    AnswerNextMessageBox(Asked, QMessageBox::No);
    QTest::keyClick(W.DepositsGrid, Qt::Key_Delete);
    EXPECT_EQ(Asked, QStringLiteral("Delete these 2 entries from the ledger?"));
    EXPECT_EQ(W.Ledger().TradesList.Count(), 3);
    AnswerNextMessageBox(Asked, QMessageBox::Yes);
    QTest::keyClick(W.DepositsGrid, Qt::Key_Delete);
    EXPECT_EQ(W.Ledger().TradesList.Count(), 1);
    EXPECT_EQ(W.DepositsGrid->RowCount(), 1);
    W.close();
}

// Ctrl+Z takes the last change back, step by step, also after the ledger was saved: deleted entries
// come back as they were, an edited quantity gets its value again.
TEST_F(MainWindowTest, CtrlZTakesDeletionsAndEditsBack) {
    SeedLedger(3);
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
    const TDateTime FirstDate = W.Ledger().TradesList[0]->Date;
    // An edit of the last row's quantity, then a deletion of the first two rows.
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(W.DepositsGrid, 2, 2, QStringLiteral("5")));
    ASSERT_EQ(W.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, 7);
    W.DepositsGrid->SelectRows(0, 1);
    QString Asked;
    AnswerNextMessageBox(Asked, QMessageBox::Yes);
    QTest::keyClick(W.DepositsGrid, Qt::Key_Delete);
    ASSERT_EQ(W.Ledger().TradesList.Count(), 1);
    W.SaveTrades();
    W.activateWindow(); // back from the question, as the desktop gives it back
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    QTest::keyClick(W.DepositsGrid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(W.statusBar()->currentMessage(), QStringLiteral("2 deleted entries are back"));
    ASSERT_EQ(W.Ledger().TradesList.Count(), 3);
    EXPECT_EQ(W.Ledger().TradesList[0]->Date, FirstDate);
    EXPECT_EQ(W.DepositsGrid->RowCount(), 3);
    QTest::keyClick(W.DepositsGrid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(W.statusBar()->currentMessage(), QStringLiteral("The edit is taken back"));
    EXPECT_EQ(W.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, 3);
    QTest::keyClick(W.DepositsGrid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(W.statusBar()->currentMessage(), QStringLiteral("Nothing to undo"));
    W.close();
    EXPECT_EQ(EntriesOnDisk(), 3);
}

// The user cancels the keyring's prompt for a secret typed in this run: the window names it, and on
// the user's word keeps it encrypted in config.xml, where the next start finds it.
TEST_F(MainWindowTest, ASecretTheKeyringRefusesIsNamedAndCanBeKeptInTheConfigFile) {
    struct TRefusing : TMemoryKeyring {
        bool Write(const QString& Entry, const QString& Value) override {
            return (Entry != QStringLiteral("Kraken/SecretKey") || Value.isEmpty()) &&
                   TMemoryKeyring::Write(Entry, Value);
        }
    };
    {
        TTestWindow W;
        W.UseSecretStore(std::make_unique<TRefusing>());
        ASSERT_NO_FATAL_FAILURE(StartActive(W));
        QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
        QTest::mouseClick(W.ExBox->Section(exKraken).Expand, Qt::LeftButton);
        QLineEdit* Secret = W.ExBox->Section(exKraken).Edits[efSecretKey];
        QTest::mouseClick(Secret, Qt::LeftButton);
        QTest::keyClicks(Secret, QStringLiteral("typed-secret"));
        QString Said;
        AnswerNextMessageBox(Said); // Return: the default, "Keep in config.xml"
        W.close();
        EXPECT_TRUE(
            Said.startsWith(QStringLiteral("The desktop keyring did not take the Kraken secret: it is "
                                           "not saved; every other setting is.")))
            << Said.toStdString();
    }
    EXPECT_FALSE(ReadAll(DataFolder() + QStringLiteral("/config.xml")).contains("typed-secret"));
    TTestWindow Again;
    Again.UseSecretStore(std::make_unique<TRefusing>());
    ASSERT_TRUE(Again.FormCreate());
    EXPECT_EQ(Again.ExBox->Section(exKraken).Edits[efSecretKey]->text(), QStringLiteral("typed-secret"));
    Again.close();
}

// A dark desktop theme, switched on while the window is open: the chart and the pie follow it.
TEST_F(MainWindowTest, ChartAndPieFollowADarkPalette) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    const QPalette Light = QApplication::palette();
    QPalette Dark = Light;
    Dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    Dark.setColor(QPalette::Window, QColor(0x2D, 0x2D, 0x2D));
    Dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    Dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    QApplication::setPalette(Dark);
    QApplication::processEvents();
    for (QChart* Chart : {W.SummaryPage->HistoChart->chart(), W.SummaryPage->PortfolioChart->chart()}) {
        EXPECT_EQ(Chart->backgroundBrush().color(), QColor(0x1E, 0x1E, 0x1E));
        EXPECT_EQ(Chart->legend()->labelColor(), QColor(0xEE, 0xEE, 0xEE));
    }
    EXPECT_EQ(W.SummaryPage->HistoChart->BottomAxis->labelsColor(), QColor(0xEE, 0xEE, 0xEE));
    QApplication::setPalette(Light);
    QApplication::processEvents();
    EXPECT_EQ(W.SummaryPage->HistoChart->chart()->backgroundBrush().color(), Light.color(QPalette::Base));
    W.close();
}

TEST_F(MainWindowTest, SecretFieldsAreMaskedUntilShownAndTheChartDrawsStraightSegments) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    // A smoothed curve would overshoot the values it passes through.
    EXPECT_EQ(qobject_cast<QSplineSeries*>(W.SummaryPage->HistoChart->Series1), nullptr);
    QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
    QTest::mouseClick(W.ExBox->Section(exKraken).Expand, Qt::LeftButton);
    const auto& Kraken = W.ExBox->Section(exKraken);
    QLineEdit* Secret = Kraken.Edits[efSecretKey];
    QTest::mouseClick(Secret, Qt::LeftButton);
    QTest::keyClicks(Secret, QStringLiteral("typed-secret"));
    EXPECT_EQ(Secret->echoMode(), QLineEdit::Password);
    EXPECT_NE(Secret->displayText(), QStringLiteral("typed-secret"));
    EXPECT_EQ(Kraken.Edits[efAPIKey]->echoMode(), QLineEdit::Normal); // a key name is no secret
    QToolButton* Show = Kraken.ShowBtns[efSecretKey];
    ASSERT_NE(Show, nullptr);
    ASSERT_TRUE(Show->isVisible());
    QTest::mouseClick(Show, Qt::LeftButton);
    EXPECT_EQ(Secret->displayText(), QStringLiteral("typed-secret"));
    QTest::mouseClick(Show, Qt::LeftButton);
    EXPECT_EQ(Secret->echoMode(), QLineEdit::Password);

    // Coinbase's private key is a PEM text: shown, it has a field of several lines, where it is typed
    // (or pasted) as it is, line breaks and all.
    QTest::mouseClick(W.ExBox->Section(exCoinbase).Expand, Qt::LeftButton);
    const auto& Coinbase = W.ExBox->Section(exCoinbase);
    ASSERT_NE(Coinbase.SecretLines, nullptr);
    EXPECT_FALSE(Coinbase.SecretLines->isVisible());
    QTest::mouseClick(Coinbase.ShowBtns[efSecretKey], Qt::LeftButton);
    ASSERT_TRUE(Coinbase.SecretLines->isVisible());
    EXPECT_FALSE(Coinbase.Edits[efSecretKey]->isVisible());
    EXPECT_GE(Coinbase.SecretLines->height(), Coinbase.SecretLines->fontMetrics().lineSpacing() * 6);
    QTest::mouseClick(Coinbase.SecretLines->viewport(), Qt::LeftButton);
    for (const char* Line :
         {"-----BEGIN EC PRIVATE KEY-----", "MHcCAQEEIB", "-----END EC PRIVATE KEY-----"}) {
        QTest::keyClicks(Coinbase.SecretLines, QString::fromLatin1(Line));
        QTest::keyClick(Coinbase.SecretLines, Qt::Key_Return);
    }
    const QString Pem =
        QStringLiteral("-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEIB\n-----END EC PRIVATE KEY-----\n");
    EXPECT_EQ(W.Exchanges[exCoinbase]->SecretKey(), Pem);
    QTest::mouseClick(Coinbase.ShowBtns[efSecretKey], Qt::LeftButton);
    EXPECT_FALSE(Coinbase.SecretLines->isVisible());
    EXPECT_TRUE(Coinbase.Edits[efSecretKey]->isVisible());
    EXPECT_EQ(Coinbase.Edits[efSecretKey]->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Coinbase.Edits[efSecretKey]->text(), Pem);
    W.close();
}

TEST_F(MainWindowTest, TheReportPageShowsTheYearsTheSalesAndWhatIsMissingAndLeadsToTheEntry) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    const QByteArray Fiat = FIATCurrency().toUtf8();
    const char* F = Fiat.constData();
    const auto At = [](int Y, int M, int D) { return EncodeDateTime(QDate(Y, M, D), QTime(12, 0)); };
    // Typed prices and money: no price service. Fees on both sides; 2 ETH sold that were never bought.
    std::int32_t Id = 0;
    for (auto& E : {MakeEntry('D', At(2022, 1, 10), "BTC", F, 1, 10000),
                    MakeEntry('B', At(2022, 3, 1), "ETH", F, 10, 100, 0, F, 5),
                    MakeEntry('S', At(2022, 6, 1), "BTC", F, 0.5L, 20000, 0, F, 10),
                    MakeEntry('S', At(2023, 2, 1), "ETH", F, 12, 150)}) {
        auto Entry = std::make_unique<TTradeData>(*E);
        Entry->ID = ++Id;
        W.Ledger().AddTrade(std::move(Entry), false);
    }
    W.FillGrids(TGridKind::All);
    QTemporaryDir Dir;
    PrepareReport(W, Dir.filePath(QStringLiteral("gains.csv")));
    TReportPanel& Page = *W.ReportPage;
    QString Warning;
    AnswerNextMessageBox(Warning);
    QTest::mouseClick(Page.GenReportBtn, Qt::LeftButton);
    EXPECT_TRUE(Warning.startsWith(QStringLiteral("1 sale without a known purchase: 2 ETH on 01.02.2023")))
        << Warning.toStdString();

    // The years, worked by hand: 2022 sold 0.5 BTC for 10 000 less a fee of 10, bought at 5 000; 2023 sold
    // 10 ETH bought at 1 000 plus a fee of 5 for 1 500, and 2 ETH without a purchase for 300.
    TReportResultView& Result = *Page.ResultView;
    QAbstractItemModel& Years = *Result.YearsTable->model();
    ASSERT_EQ(Years.rowCount(), 2);
    const auto Cell = [](QAbstractItemModel& M, int Row, int Column) {
        return M.index(Row, Column).data().toString();
    };
    const QStringList Year2022{QStringLiteral("2022"),    QStringLiteral("1"),
                               QStringLiteral("9990.00"), QStringLiteral("5000.00"),
                               QStringLiteral("4990.00"), QStringLiteral("0.00"),
                               QStringLiteral("4990.00")};
    const QStringList Year2023{QStringLiteral("2023"),    QStringLiteral("1"),      QStringLiteral("1800.00"),
                               QStringLiteral("1005.00"), QStringLiteral("795.00"), QStringLiteral("0.00"),
                               QStringLiteral("795.00")};
    for (int C = 0; C < Year2022.size(); ++C) {
        EXPECT_EQ(Cell(Years, 0, C), Year2022[C]) << C;
        EXPECT_EQ(Cell(Years, 1, C), Year2023[C]) << C;
    }
    EXPECT_EQ(Cell(Years, 1, 11), QStringLiteral("300.00")); // without a known purchase

    if (const QByteArray Shots = qgetenv("TALLYVANE_SCREENSHOT_DIR"); !Shots.isEmpty())
        W.grab().save(QString::fromLocal8Bit(Shots) + QStringLiteral("/report.png"));
    // The sales of the latest year, their totals those of its summary row; sorted by a click on Gain.
    QTest::mouseClick(Result.Tabs->tabBar(), Qt::LeftButton, {}, Result.Tabs->tabBar()->tabRect(1).center());
    QAbstractItemModel& Sales = *Result.SalesTable->model();
    ASSERT_EQ(Sales.rowCount(), 2);
    EXPECT_TRUE(
        Result.SalesTotalsLbl->text().contains(QStringLiteral("proceeds 1800.00, cost 1005.00, gain 795.00")))
        << Result.SalesTotalsLbl->text().toStdString();
    QHeaderView* Header = Result.SalesTable->horizontalHeader();
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {},
                      QPoint(Header->sectionViewportPosition(TSalesModel::cGain) + 5, Header->height() / 2));
    const bool Ascending = Header->sortIndicatorOrder() == Qt::AscendingOrder;
    EXPECT_EQ(Header->sortIndicatorSection(), TSalesModel::cGain);
    EXPECT_EQ(Cell(Sales, 0, TSalesModel::cGain),
              Ascending ? QStringLiteral("300.00") : QStringLiteral("495.00"));
    EXPECT_EQ(Cell(Sales, 1, TSalesModel::cGain),
              Ascending ? QStringLiteral("495.00") : QStringLiteral("300.00"));
    // A click on an earlier year's row shows its sales.
    QTest::mouseClick(Result.Tabs->tabBar(), Qt::LeftButton, {}, Result.Tabs->tabBar()->tabRect(0).center());
    QTest::mouseClick(Result.YearsTable->viewport(), Qt::LeftButton, {},
                      Result.YearsTable->visualRect(Years.index(0, 0)).center());
    EXPECT_EQ(Sales.rowCount(), 1);

    // The PDF to hand in, saved where the user chose.
    const QString Pdf = Dir.filePath(QStringLiteral("tax-2023"));
    Result.ChoosePdfFile = [&] { return Pdf; };
    QTest::mouseClick(Result.SavePdfBtn, Qt::LeftButton);
    EXPECT_TRUE(ReadAll(Pdf + QStringLiteral(".pdf")).startsWith("%PDF"));
    EXPECT_TRUE(Result.SavedLbl->text().startsWith(QStringLiteral("Wrote ")))
        << Result.SavedLbl->text().toStdString();
    // Print… offers the system's print dialog; cancelled, it prints nothing and the page stays.
    QString PrintTitle;
    auto* Answer = new QTimer(&W);
    QObject::connect(Answer, &QTimer::timeout, [&PrintTitle, Answer] {
        if (QWidget* Modal = QApplication::activeModalWidget()) {
            PrintTitle = Modal->windowTitle();
            QTest::keyClick(Modal, Qt::Key_Escape);
            Answer->stop();
        }
    });
    Answer->start(10);
    QTest::mouseClick(Result.PrintBtn, Qt::LeftButton);
    EXPECT_TRUE(PrintTitle.contains(QStringLiteral("Print"))) << PrintTitle.toStdString();
    EXPECT_EQ(Result.SavedLbl->text().left(6), QStringLiteral("Wrote "));
    // The chosen layout saved again where the user says, with the folder offered.
    const QString Csv = Dir.filePath(QStringLiteral("gains-again"));
    Result.ChooseCsvFile = [&] { return Csv; };
    QTest::mouseClick(Result.SaveCsvBtn, Qt::LeftButton);
    EXPECT_EQ(ReadAll(Csv + QStringLiteral(".csv")), ReadAll(Dir.filePath(QStringLiteral("gains.csv"))));
    EXPECT_TRUE(Result.SavedLbl->text().startsWith(QStringLiteral("Wrote 3 rows to ")));
    EXPECT_TRUE(Result.SavedLbl->text().contains(QStringLiteral(">Open folder</a>")));

    // The missing purchase leads to its sale on the Trades page.
    QTest::mouseClick(Result.Tabs->tabBar(), Qt::LeftButton, {}, Result.Tabs->tabBar()->tabRect(2).center());
    ASSERT_EQ(Result.MissingList->count(), 1);
    QListWidgetItem* Item = Result.MissingList->item(0);
    EXPECT_TRUE(Item->text().startsWith(QStringLiteral("1 sale without a known purchase: 2 ETH")));
    const QPoint Where = Result.MissingList->visualItemRect(Item).center();
    QTest::mouseClick(Result.MissingList->viewport(), Qt::LeftButton, {}, Where);
    QTest::mouseDClick(Result.MissingList->viewport(), Qt::LeftButton, {}, Where);
    ASSERT_TRUE(WaitUntil([&] { return W.TradesPage->isVisible(); }));
    const int Row = W.TradesGrid->CurrentRow();
    ASSERT_GE(Row, 0);
    EXPECT_EQ(W.TradesGrid->Model().EntryAt(Row)->ID, 4);

    // An edit makes the result out of date; it stays, marked, until the next Generate.
    EXPECT_FALSE(Result.IsOutOfDate());
    W.activateWindow(); // the warning box had the focus last
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    TypeIntoCell(W.TradesGrid, Row, 4, QStringLiteral("160"));
    EXPECT_TRUE(Result.IsOutOfDate());
    EXPECT_EQ(Years.rowCount(), 2);
    W.SummaryBtnMouseDown(W.ReportBtn);
    EXPECT_TRUE(Result.OutOfDateLbl->isVisible());
    AnswerNextMessageBox(Warning);
    QTest::mouseClick(Page.GenReportBtn, Qt::LeftButton);
    EXPECT_FALSE(Result.IsOutOfDate());
    EXPECT_EQ(Cell(Years, 1, 2), QStringLiteral("1920.00"));
}

TEST_F(MainWindowTest, TheReportPageFitsTheDefaultWindowWithNoTextCut) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    W.resize(825, 810);
    W.SummaryBtnMouseDown(W.ReportBtn);
    for (const int Mode : {0, 1, 2}) {
        W.ReportPage->ReportModeCombo->setCurrentIndex(Mode);
        W.ReportPage->ReportTimeCombo->setCurrentIndex(W.ReportPage->ReportTimeCombo->count() -
                                                       1); // dates shown
        QApplication::processEvents();
        for (QWidget* Widget : W.ReportPage->findChildren<QWidget*>()) {
            if (!Widget->isVisible())
                continue;
            QString Text;
            int Needed = 0;
            if (auto* Label = qobject_cast<QLabel*>(Widget);
                Label && !Label->wordWrap() && !Label->text().isEmpty()) {
                Text = Label->text();
                Needed = Label->fontMetrics().horizontalAdvance(Text) + 2 * Label->margin();
                EXPECT_LE(Needed, Label->contentsRect().width()) << Text.toStdString() << " mode " << Mode;
            } else if (auto* Button = qobject_cast<QAbstractButton*>(Widget);
                       Button && !Button->text().isEmpty()) {
                Text = Button->text();
                EXPECT_LE(Button->sizeHint().width(), Button->width())
                    << Text.toStdString() << " mode " << Mode;
            }
        }
    }
    // Every control of the page is reached with Tab, starting from the first.
    W.ReportPage->FileEdit->setText(QStringLiteral("/tmp/report.csv")); // Generate enabled
    std::set<QWidget*> Reached;
    W.ReportPage->ReportModeCombo->setFocus();
    for (int Press = 0; Press < 60; ++Press) {
        Reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    int Controls = 0;
    for (QWidget* Control : W.ReportPage->findChildren<QWidget*>()) {
        if (!Control->isVisible() || !Control->isEnabled() || !(Control->focusPolicy() & Qt::TabFocus) ||
            qobject_cast<QAbstractScrollArea*>(Control->parentWidget()) || Control->focusProxy())
            continue;
        ++Controls;
        EXPECT_TRUE(Reached.count(Control))
            << Control->metaObject()->className() << " " << Control->accessibleName().toStdString();
    }
    EXPECT_GE(Controls,
              12); // mode, time frame, two dates, months, no period, order, lots, transfers, file, ...
}

// An update through the exchanges' APIs brings their movements as a user sees them: the Deposits page
// shows Kraken's staking reward with its kind, and the Withdrawals page shows the coins Binance sent
// arriving on Kraken.
TEST_F(MainWindowTest, AnUpdateBringsRewardsWithTheirKindAndPairsAWithdrawalWithItsDeposit) {
    for (QString* URL : {&ServiceURLs().MarketData, &ServiceURLs().FXRates, &ServiceURLs().PriceService})
        *URL = QStringLiteral("http://127.0.0.1:1");
    const std::string KrakenSecret = QByteArray("kraken secret bytes").toBase64().toStdString();
    TFakeBinance Binance("bk", "bs");
    TFakeKraken Kraken("kk", KrakenSecret);
    const long long Sent = 1506816000000; // 2017-10-01 00:00 UTC
    Binance.AddWithdrawal("w-1", "BTC", "0.5", "0.0005", 6, Sent);
    Kraken.AddLedgerRow({"LD1", "QD1", Sent / 1000.0 + 1800, "deposit", "", "XXBT", "0.5000000000"});
    Kraken.AddLedgerRow({"LS1", "SS1", Sent / 1000.0 + 7200, "staking", "", "DOT.S", "0.1000000000"});
    ServiceURLs().SetExchangeURL(exBinance, Binance.BaseURL());
    ServiceURLs().SetExchangeURL(exKraken, Kraken.BaseURL());
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.Exchanges[exBinance]->SetAPIKey(QStringLiteral("bk"));
    W.Exchanges[exBinance]->SetSecretKey(QStringLiteral("bs"));
    W.Exchanges[exKraken]->SetAPIKey(QStringLiteral("kk"));
    W.Exchanges[exKraken]->SetSecretKey(QString::fromStdString(KrakenSecret));
    W.SummaryBtnMouseDown(W.TradesBtn);
    QTest::mouseClick(W.TradesPage->LoadExchangeTradesBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return W.Ledger().TradesList.Count() == 3 && !W.Updater().IsRunning(); }));

    QTest::mousePress(W.DepositsBtn, Qt::LeftButton);
    TLedgerGridModel& Deposits = W.DepositsGrid->Model();
    ASSERT_EQ(W.DepositsGrid->RowCount(), 2);
    QStringList Kinds;
    for (int Row = 0; Row < 2; ++Row) {
        QString Coin;
        for (int Column = 0; Column < Deposits.columnCount(); ++Column)
            if (Deposits.CellText(Row, Column) == QStringLiteral("DOT") ||
                Deposits.CellText(Row, Column) == QStringLiteral("BTC"))
                Coin = Deposits.CellText(Row, Column);
        Kinds << Coin + u' ' + Deposits.index(Row, Deposits.KindColumn()).data().toString();
    }
    Kinds.sort();
    EXPECT_EQ(Kinds, (QStringList{QStringLiteral("BTC Deposit"), QStringLiteral("DOT Staking")}));

    QTest::mousePress(W.WithdrawalsBtn, Qt::LeftButton);
    TLedgerGridModel& Withdrawals = W.WithdrawGrid->Model();
    ASSERT_EQ(W.WithdrawGrid->RowCount(), 1);
    EXPECT_TRUE(
        Withdrawals.CellText(0, Withdrawals.TransferColumn()).startsWith(QStringLiteral("to Kraken, ")))
        << Withdrawals.CellText(0, Withdrawals.TransferColumn()).toStdString();
    W.close();
    // The reward's kind is kept beside the ledger.
    EXPECT_TRUE(ReadAll(AppDataPath() + IncomeFileName).contains("staking"));
}

// "Load from exchange" with no exchange set up says so and offers the Settings page, where the keys go.
TEST_F(MainWindowTest, LoadingWithNoExchangeSetUpLeadsToTheSettings) {
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    QString Said;
    QTimer* Answer = AnswerQuestion(W, "NoExchangeSetUp", "OpenSettings", Said);
    QTest::mousePress(W.TradesBtn, Qt::LeftButton);
    QTest::mouseClick(W.TradesPage->LoadExchangeTradesBtn, Qt::LeftButton);
    Answer->stop();
    EXPECT_EQ(Said, QStringLiteral(
                        "No exchange is set up yet: type an exchange's API key and secret on the Settings "
                        "page, then load again."));
    EXPECT_TRUE(W.TabPanels[5]->isVisible()); // the Settings page
    EXPECT_FALSE(W.Updater().IsRunning());
    W.close();
}

// Entries an earlier update stored under Kraken's own code for bitcoin are held as BTC once the window
// opens the ledger: the message area says how many, and the ledger file keeps the common code.
TEST_F(MainWindowTest, CoinsStoredUnderAnExchangesOwnCodeAreRenamedAndSaid) {
    {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        for (int I = 0; I < 2; ++I) {
            auto E = MakeEntry('B', 44000 + I, "XBT", "EUR", 0.5L, 30000);
            E->Exchange = QStringLiteral("Kraken");
            Seed.Ledger().AddTrade(std::move(E), false);
        }
        Seed.close();
    }
    TTestWindow W;
    ASSERT_NO_FATAL_FAILURE(StartActive(W));
    EXPECT_TRUE(W.MessageBar->isVisible());
    EXPECT_TRUE(W.MessageBar->TextLbl->text().contains(
        QStringLiteral("Coins renamed: 2 Kraken entries renamed from XBT to BTC")))
        << W.MessageBar->TextLbl->text().toStdString();
    EXPECT_EQ(W.Ledger().FundsList.Find(QStringLiteral("BTC"))->Qty, 1);
    W.close();
    TFakeListener Host;
    TLedger Saved(Host);
    TLedgerStore(Saved).LoadTradesFromFile(LedgerPath());
    ASSERT_EQ(Saved.TradesList.Count(), 2);
    EXPECT_EQ(Saved.TradesList[0]->SymbolLeft, QStringLiteral("BTC"));
}

// After an update the exchanges' balances stand beside the ledger's: a coin that differs carries a mark
// on its card, and the mark leads to the Balances page, which names the difference and what it usually
// means.
TEST_F(MainWindowTest, ADifferenceFromTheExchangesBalanceIsMarkedOnTheCoinAndShownOnTheBalancesPage) {
    for (QString* URL : {&ServiceURLs().MarketData, &ServiceURLs().FXRates, &ServiceURLs().PriceService})
        *URL = QStringLiteral("http://127.0.0.1:1");
    const std::string KrakenSecret = QByteArray("kraken secret bytes").toBase64().toStdString();
    TFakeKraken Kraken("kk", KrakenSecret);
    // 1 BTC deposited on 1 October 2017 at noon; Kraken says 1.05 (a reward the history lacks).
    Kraken.AddLedgerRow({"LD1", "QD1", 1506859200.25, "deposit", "", "XXBT", "1.0000000000"});
    Kraken.Balances = {{"XXBT", "1.0500000000"}};
    ServiceURLs().SetExchangeURL(exKraken, Kraken.BaseURL());
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.Exchanges[exBinance]->SetEnabled(false);
    W.Exchanges[exKraken]->SetAPIKey(QStringLiteral("kk"));
    W.Exchanges[exKraken]->SetSecretKey(QString::fromStdString(KrakenSecret));
    QTest::mousePress(W.TradesBtn, Qt::LeftButton);
    QTest::mouseClick(W.TradesPage->LoadExchangeTradesBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return W.Ledger().TradesList.Count() == 1 && !W.Updater().IsRunning(); }));

    // The BTC card carries the mark once the check has run.
    auto BtcMark = [&]() -> QToolButton* {
        for (int Row = 0; Row < W.CoinPanel->CardCount(); ++Row)
            if (W.CoinPanel->CardSymbol(Row) == QStringLiteral("BTC"))
                return W.CoinPanel->CardMark(Row);
        return nullptr;
    };
    QTest::mousePress(W.SummaryBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return BtcMark() && BtcMark()->isVisible(); }));
    EXPECT_EQ(BtcMark()->toolTip(),
              QStringLiteral("The ledger's BTC differs from what Kraken says: see Balances"));
    QTest::mouseClick(BtcMark(), Qt::LeftButton);
    EXPECT_TRUE(W.BalancesPage->isVisible());
    EXPECT_TRUE(W.BalancesBtn->isChecked());

    QTreeWidget* Table = W.BalancesPage->Table;
    ASSERT_EQ(Table->topLevelItemCount(), 2);
    EXPECT_TRUE(Table->topLevelItem(0)->text(0).startsWith(
        QStringLiteral("Kraken: 0 coins agree, 1 differs (figures of ")))
        << Table->topLevelItem(0)->text(0).toStdString();
    const QTreeWidgetItem* Btc = Table->topLevelItem(1);
    EXPECT_EQ(Btc->text(0), QStringLiteral("BTC"));
    EXPECT_EQ(Btc->text(1), FormatNumber(8, false, 1));
    EXPECT_EQ(Btc->text(2), FormatNumber(8, false, 1.05L));
    EXPECT_EQ(Btc->text(3), FormatNumber(8, true, -0.05L));
    EXPECT_EQ(Btc->toolTip(3),
              QStringLiteral(
                  "The ledger holds 0.05 BTC less than Kraken says: a deposit, reward or trade is missing "
                  "before 2017-10-01 (the first Kraken entry) or since the last update."));
    EXPECT_NE(Btc->foreground(3).color(), Table->palette().text().color());

    // The missing reward is imported elsewhere; asking again shows the two agreeing, and the mark goes.
    Kraken.Balances = {{"XXBT", "1.0000000000"}};
    QTest::mouseClick(W.BalancesPage->AskBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        return Table->topLevelItemCount() == 2 &&
               Table->topLevelItem(0)->text(0).startsWith(QStringLiteral("Kraken: 1 coin agrees, 0 differ"));
    }));
    EXPECT_EQ(Table->topLevelItem(1)->text(3), QString());
    EXPECT_FALSE(BtcMark()->isVisibleTo(W.CoinPanel));
    EXPECT_EQ(W.Ledger().TradesList.Count(), 1);
    W.close();
    // The figures are kept beside the ledger, which the check left as it was.
    EXPECT_TRUE(ReadAll(AppDataPath() + BalanceFileName).contains("Kraken"));
    EXPECT_TRUE(Kraken.Violations().empty());
}

// "Find my pairs" on the Settings page asks Binance, shows the pairs the account traded, and adds only
// those the user leaves checked; the pairs typed before stay.
TEST_F(MainWindowTest, FindMyPairsAddsThePairsTheUserChecks) {
    TFakeBinance Binance("bk", "bs");
    Binance.AddTrades("ETHBTC", 2);
    Binance.AddTrades("BNBBTC", 1);
    Binance.AddTrades("LTCBTC", 1);
    Binance.Balances = {{"ETH", "1"}, {"BTC", "0.5"}, {"BNB", "2"}, {"LTC", "3"}};
    Binance.Listed = {{"ETHBTC", "ETH", "BTC"}, {"BNBBTC", "BNB", "BTC"}, {"LTCBTC", "LTC", "BTC"}};
    ServiceURLs().SetExchangeURL(exBinance, Binance.BaseURL());
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
    const auto& S = W.ExBox->Section(exBinance);
    QTest::mouseClick(S.Expand, Qt::LeftButton);
    for (const auto& [Field, Text] :
         {std::pair{efPairs, "ETH/BTC"}, std::pair{efAPIKey, "bk"}, std::pair{efSecretKey, "bs"}}) {
        S.Edits[Field]->setFocus();
        QTest::keyClicks(S.Edits[Field], QString::fromLatin1(Text));
        QTest::keyClick(S.Edits[Field], Qt::Key_Tab);
    }
    ASSERT_TRUE(S.FindPairs->isVisible());
    QStringList Offered;
    auto* Poll = new QTimer(qApp);
    QObject::connect(Poll, &QTimer::timeout, [Poll, &Offered] {
        auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!Dialog || Dialog->objectName() != QStringLiteral("PairChoiceDlg"))
            return;
        Poll->deleteLater();
        auto* List = Dialog->findChild<QListWidget*>(QStringLiteral("PairChoiceList"));
        for (int I = 0; I < List->count(); ++I)
            Offered << List->item(I)->text() +
                           QLatin1String(List->item(I)->checkState() == Qt::Checked ? "+" : "-");
        // The user leaves out LTCBTC: a click on its check box.
        QListWidgetItem* Ltc = List->findItems(QStringLiteral("LTCBTC"), Qt::MatchExactly).value(0);
        const QRect Row = List->visualItemRect(Ltc);
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, QPoint(Row.left() + 10, Row.center().y()));
        if (Ltc->checkState() == Qt::Checked) // the style puts its box elsewhere: the space bar does it
        {
            List->setCurrentItem(Ltc);
            QTest::keyClick(List, Qt::Key_Space);
        }
        QTest::mouseClick(Dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    Poll->start(10);
    QTest::mouseClick(S.FindPairs, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return W.Exchanges[exBinance]->Pairs() != QStringLiteral("ETH/BTC"); }));
    EXPECT_EQ(Offered, (QStringList{QStringLiteral("BNBBTC+"), QStringLiteral("LTCBTC+")}));
    EXPECT_EQ(S.Edits[efPairs]->text(), QStringLiteral("ETHBTC, BNBBTC"));
    EXPECT_EQ(W.Exchanges[exBinance]->Pairs(), QStringLiteral("ETHBTC, BNBBTC"));
    EXPECT_TRUE(S.FindPairs->isEnabled());
    EXPECT_TRUE(Binance.Violations().empty());
    W.close();
}

// A coin sold on an exchange where it was never bought or deposited (it came from another exchange
// without a withdrawal or a deposit in the ledger): the window names the missing history above the pages
// as soon as the ledger is open.
TEST_F(MainWindowTest, HistoryMissingOnAnExchangeIsNamedAboveThePages) {
    for (QString* URL : {&ServiceURLs().MarketData, &ServiceURLs().FXRates, &ServiceURLs().PriceService})
        *URL = QStringLiteral("http://127.0.0.1:1");
    {
        TTestWindow Seed;
        ASSERT_TRUE(Seed.FormCreate());
        SetFIATCurrency(QStringLiteral("EUR"));
        auto Add = [&Seed](char Kind, const char* Exchange, TExtended Qty, TExtended Price) {
            auto E =
                MakeEntry(Kind, EncodeDateTime(QDate(2021, 3, 1), QTime(12, 0)), "BTC", "EUR", Qty, Price);
            E->Exchange = QString::fromLatin1(Exchange);
            TTradeData Fresh;
            Fresh.Init();
            E->ID = Fresh.ID;
            Seed.Ledger().AddTrade(std::move(E), false);
        };
        Add('D', "Kraken", 1, 0);
        Add('S', "Binance", 0.5L, 30000);
        Seed.Ledger().SetModified(true);
        Seed.close();
    }
    TTestWindow W;
    ASSERT_TRUE(W.FormCreate());
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    ASSERT_TRUE(WaitUntil([&] {
        return W.MessageBar->isVisible() &&
               W.MessageBar->TextLbl->text().contains(QStringLiteral("History is missing"));
    })) << W.MessageBar->TextLbl->text().toStdString();
    const QString Text = W.MessageBar->TextLbl->text();
    EXPECT_TRUE(Text.contains(QStringLiteral("Binance: BTC \u22120.5: more sold or withdrawn than bought or "
                                             "deposited; earlier history is missing")))
        << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("Kraken"))) << Text.toStdString();
    W.close();
}
