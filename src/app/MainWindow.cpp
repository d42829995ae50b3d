#include "app/MainWindow.h"

#include "exchanges/Connectors.h"
#include "exchanges/RequestToolkit.h"
#include "import/CSVImport.h"
#include "portfolio/Summary.h"
#include "reports/ReportWriter.h"
#include "runtime/AppPaths.h"
#include "ui/desktop/DesktopNotifier.h"
#include "ui/desktop/ErrorDisplay.h"
#include "ui/desktop/ShellOpen.h"
#include "ui/grids/GridLayout.h"
#include "ui/grids/LedgerGrid.h"
#include "ui/import/CSVImportDlg.h"
#include "ui/report/ReportPanel.h"
#include "ui/settings/ExchangeSettingsPanel.h"
#include "ui/summary/CoinListPanel.h"
#include "ui/summary/HistoChart.h"
#include "ui/widgets/BusyIndicator.h"
#include "util/GeneralHelpers.h"
#include "util/NumberFormat.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPieSeries>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <limits>

namespace {
const QString WebSite = QStringLiteral("https://www.tallyvane.net");
const QString FeedbackMail = QStringLiteral("feedback@tallyvane.net");
const QString PriceServiceSite = QStringLiteral("https://www.cryptocompare.com");
constexpr int kColumnWidth = 178;
constexpr int kDonateWidth = 340;
constexpr int kDonateHeight = 145;

QLabel* LinkLabel(const QString& Text, QWidget* Parent) {
    auto* Label = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(Text.toHtmlEscaped()), Parent);
    Label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Label->setOpenExternalLinks(false);
    return Label;
}
} // namespace

TDiziZeruMain::TDiziZeruMain(QWidget* Parent)
    : QMainWindow(Parent), fLogger(fWork, {}), fLedger(*this), fLedgerStore(fLedger), fPrices(fLogger, fWork),
      fValuation(fLedger, fWork, fPrices, *this), fUpdater(fLedger, fWork, fLogger, Exchanges, *this),
      fSeries(fLedger, fWork, fPrices, *this) {
    fWork.OnError = [this](const QString& Text) { Log(Text, true); };
    BuildWindow();
    FundsTimer.setInterval(30000);
    ExchangeTimer.setInterval(1800000);
    PostponeTimer.setInterval(200);
    connect(&FundsTimer, &QTimer::timeout, this, GuardedSlot(this, [this] { FundsTimerTimer(); }));
    connect(&ExchangeTimer, &QTimer::timeout, this, GuardedSlot(this, [this] { ExchangeTimerTimer(); }));
    connect(&PostponeTimer, &QTimer::timeout, this, GuardedSlot(this, [this] { PostponeTimerTimer(); }));
    PostponeTimer.start();
}

TDiziZeruMain::~TDiziZeruMain() {
    // Shutdown normally ran from the close event; a window destroyed without one still saves.
    Guarded(nullptr, [this] { FormDestroy(); });
    // Tasks hold references to the objects below; they were cancelled and end quickly, but none may
    // outlive them.
    fWork.WaitForTasks(std::numeric_limits<int>::max());
}

void TDiziZeruMain::BuildWindow() {
    setWindowTitle(AppTitle);
    auto* Central = new QWidget(this);
    auto* Row = new QHBoxLayout(Central);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);

    MenuPanel = BuildMenuPanel();
    Row->addWidget(MenuPanel);

    auto* PageArea = new QWidget(Central);
    auto* PageColumn = new QVBoxLayout(PageArea);
    PageColumn->setContentsMargins(6, 6, 6, 6);

    auto* Summary = BuildSummaryPanel(PageArea);
    auto* Deposits =
        BuildGridPanel(DepositsGrid, TGridKind::Deposits, QStringLiteral("DepositsPanel"), ImportDepositsBtn);
    auto* Withdraw = BuildGridPanel(WithdrawGrid, TGridKind::Withdrawals, QStringLiteral("WithdrawPanel"),
                                    ImportWithdrawalsBtn);
    auto* Trades =
        BuildGridPanel(TradesGrid, TGridKind::Trades, QStringLiteral("TradesPanel"), ImportTradesBtn);
    {
        // The paging buttons join the row of the grid's own buttons.
        auto* Paging = static_cast<QHBoxLayout*>(Trades->layout()->itemAt(1)->layout());
        LoadExchangeTradesBtn = new QPushButton(QStringLiteral("Load from exchange"), Trades);
        connect(LoadExchangeTradesBtn, &QPushButton::clicked, this,
                GuardedSlot(this, [this] { LoadExchangeTradesBtnClick(); }));
        Paging->addWidget(LoadExchangeTradesBtn);
        PrevTradesBtn = new QPushButton(QStringLiteral("<"), Trades);
        PrevTradesBtn->setToolTip(QStringLiteral("Older trades"));
        NextTradesBtn = new QPushButton(QStringLiteral(">"), Trades);
        NextTradesBtn->setToolTip(QStringLiteral("Newer trades"));
        for (QPushButton* B : {PrevTradesBtn, NextTradesBtn}) {
            B->setFixedWidth(36); // as narrow as + and −, so that the row fits the first window
            Paging->addWidget(B);
        }
        connect(PrevTradesBtn, &QPushButton::clicked, this,
                GuardedSlot(this, [this] { SetTradesPage(fCurTradesPageFrom + 1); }));
        connect(NextTradesBtn, &QPushButton::clicked, this,
                GuardedSlot(this, [this] { SetTradesPage(fCurTradesPageFrom - 1); }));
    }
    ReportPage = new TReportPanel(PageArea);
    QWidget* Report = ReportPage;
    connect(ReportPage, &TReportPanel::GenerateClicked, this,
            GuardedSlot(this, [this] { GenReportBtnClick(); }));
    auto* Settings = new QWidget(PageArea);
    Settings->setObjectName(QStringLiteral("SettingsPanel"));
    {
        auto* L = new QVBoxLayout(Settings);
        L->setContentsMargins(0, 0, 0, 0);
        ExBox = new TExchangeSettingsPanel(Exchanges, Settings);
        L->addWidget(ExBox);
    }
    auto* About = BuildAboutPanel();
    About->setParent(PageArea);

    TabPanels = {Summary, Deposits, Withdraw, Trades, Report, Settings, About};
    for (QWidget* Panel : TabPanels) {
        // A page fits the window as it is: showing one never resizes the window.
        Panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        PageColumn->addWidget(Panel, 1);
        Panel->hide();
    }
    DonatePanel = BuildDonatePanel();
    DonatePanel->setParent(PageArea);
    PageColumn->addWidget(DonatePanel, 0, Qt::AlignLeft | Qt::AlignBottom);
    Row->addWidget(PageArea, 1);

    RightPanel = new QWidget(Central);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->setFixedWidth(kColumnWidth);
    {
        auto* L = new QVBoxLayout(RightPanel);
        L->setContentsMargins(0, 0, 0, 0);
        CoinPanel = new TCoinListPanel(RightPanel);
        L->addWidget(CoinPanel);
        connect(CoinPanel, &TCoinListPanel::OptionsChanged, this,
                GuardedSlot(this, [this] { RebuildCoinList(); }));
        connect(CoinPanel->FIATCombo, &QComboBox::currentTextChanged, this,
                GuardedSlot<const QString&>(this, [this](const QString&) { FIATComboChange(); }));
        connect(CoinPanel, &TCoinListPanel::CoinClicked, this,
                GuardedSlot<const QString&>(this, [this](const QString& Sym) {
                    SelectChartValue(Sym);
                    if (!TabPanels[0]->isVisible())
                        SummaryBtnMouseDown(SummaryBtn);
                }));
    }
    Row->addWidget(RightPanel);

    setCentralWidget(Central);
    for (TLedgerGrid* Grid : {DepositsGrid, WithdrawGrid, TradesGrid})
        fLedgerActions.push_back(Grid);
    fLedgerActions.push_back(ReportPage->GenReportBtn);
    // First start: the client area is centred on the screen holding the window; stored settings
    // may move it later.
    resize(825, 810);
    if (const QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

QWidget* TDiziZeruMain::BuildMenuPanel() {
    auto* Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("MenuPanel"));
    Panel->setFixedWidth(kColumnWidth);
    auto* L = new QVBoxLayout(Panel);
    FIATLbl = new QLabel(Panel);
    BTCLbl = new QLabel(Panel);
    QFont Big = FIATLbl->font();
    Big.setPointSizeF(Big.pointSizeF() * 1.4);
    Big.setBold(true);
    FIATLbl->setFont(Big);
    L->addWidget(FIATLbl);
    L->addWidget(BTCLbl);
    L->addSpacing(12);

    auto MakePageButton = [&](const QString& Text) {
        auto* B = new TPageButton(Panel);
        B->setText(Text);
        B->setCheckable(true);
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        B->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        B->setMinimumHeight(36);
        // Pages switch on mouse-down, not on click.
        connect(B, &QAbstractButton::pressed, this, GuardedSlot(this, [this, B] { SummaryBtnMouseDown(B); }));
        return B;
    };
    SummaryBtn = MakePageButton(QStringLiteral("Summary"));
    DepositsBtn = MakePageButton(QStringLiteral("Deposits"));
    WithdrawalsBtn = MakePageButton(QStringLiteral("Withdrawals"));
    TradesBtn = MakePageButton(QStringLiteral("Trades"));
    ReportBtn = MakePageButton(QStringLiteral("Report"));
    SettingsBtn = MakePageButton(QStringLiteral("Settings"));
    AboutBtn = MakePageButton(QString());
    AboutBtn->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    AboutBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    AboutBtn->setToolTip(QStringLiteral("About"));
    for (auto* B : {SummaryBtn, DepositsBtn, WithdrawalsBtn, TradesBtn, ReportBtn, SettingsBtn})
        L->addWidget(B);

    auto* Busy = new QHBoxLayout();
    FundsAnim = new TBusyIndicator(Panel);
    FundsAnim->setToolTip(QStringLiteral("Updating prices"));
    TradesAnim = new TBusyIndicator(Panel);
    TradesAnim->setToolTip(QStringLiteral("Loading from exchanges"));
    Busy->addWidget(FundsAnim);
    Busy->addWidget(TradesAnim);
    Busy->addStretch();
    L->addLayout(Busy);
    L->addStretch();

    auto* Bottom = new QHBoxLayout();
    Bottom->addWidget(AboutBtn);
    DonateBtn = new QPushButton(QStringLiteral("Donate"), Panel);
    connect(DonateBtn, &QPushButton::clicked, this, GuardedSlot(this, [this] { SpeedButton1Click(); }));
    Bottom->addWidget(DonateBtn, 1);
    L->addLayout(Bottom);
    return Panel;
}

QWidget* TDiziZeruMain::BuildGridPanel(TLedgerGrid*& Grid, TGridKind Kind, const QString& Name,
                                       QPushButton*& ImportBtn) {
    auto* Panel = new QWidget(this);
    Panel->setObjectName(Name);
    auto* L = new QVBoxLayout(Panel);
    L->setContentsMargins(0, 0, 0, 0);
    Grid = new TLedgerGrid(fLedger, Kind, Panel);
    L->addWidget(Grid);
    auto* Buttons = new QHBoxLayout();
    auto* Add = new QPushButton(QStringLiteral("+"), Panel);
    Add->setToolTip(QStringLiteral("Add a row (Insert)"));
    auto* Delete = new QPushButton(QStringLiteral("\u2212"), Panel);
    Delete->setToolTip(QStringLiteral("Delete the selected rows (Delete)"));
    for (QPushButton* B : {Add, Delete})
        B->setFixedWidth(36);
    TLedgerGrid* Target = Grid;
    connect(Add, &QPushButton::clicked, this, GuardedSlot(this, [Target] { Target->AddGridRow(); }));
    connect(Delete, &QPushButton::clicked, this,
            GuardedSlot(this, [Target] { Target->DeleteSelectedRows(); }));
    ImportBtn = new QPushButton(QStringLiteral("Import"), Panel);
    ImportBtn->setToolTip(QStringLiteral("Import entries from a CSV file"));
    connect(ImportBtn, &QPushButton::clicked, this, GuardedSlot(this, [this, Kind] { ImportCSV(Kind); }));
    Buttons->addWidget(Add);
    Buttons->addWidget(Delete);
    Buttons->addWidget(ImportBtn);
    Buttons->addStretch();
    L->addLayout(Buttons);
    fLedgerActions.push_back(Add);
    fLedgerActions.push_back(Delete);
    fLedgerActions.push_back(ImportBtn);
    return Panel;
}

QWidget* TDiziZeruMain::BuildSummaryPanel(QWidget* Parent) {
    auto* Summary = new QWidget(Parent);
    Summary->setObjectName(QStringLiteral("SummaryPanel"));
    auto* L = new QVBoxLayout(Summary);
    L->setContentsMargins(0, 0, 0, 0);
    auto* Top = new QHBoxLayout();
    ChartModeCombo = new QComboBox(Summary);
    ChartModeCombo->addItems({QStringLiteral("Hour"), QStringLiteral("Day"), QStringLiteral("Week"),
                              QStringLiteral("Month"), QStringLiteral("Year"), QStringLiteral("Total")});
    ChartModeCombo->setCurrentIndex(1);
    ChartValueCombo = new QComboBox(Summary);
    ChartValueCombo->setEditable(true);
    // A typed symbol selects its coin; it never becomes an item of its own.
    ChartValueCombo->setInsertPolicy(QComboBox::NoInsert);
    ChartValueCombo->setCompleter(nullptr);
    ChartValueCombo->addItem(QStringLiteral("Portfolio value"));
    ChartValueCombo->setMinimumContentsLength(10);
    CurFIATLbl = new QLabel(Summary);
    CurBTCLbl = new QLabel(Summary);
    QFont Head = CurFIATLbl->font();
    Head.setPointSizeF(Head.pointSizeF() * 1.2);
    Head.setBold(true);
    CurFIATLbl->setFont(Head);
    CurBTCLbl->setFont(Head);
    CurFIATLbl->setStyleSheet(QStringLiteral("color: #6495ED;")); // cornflower blue
    CurBTCLbl->setStyleSheet(QStringLiteral("color: #D2691E;"));  // chocolate
    SumAnim = new TBusyIndicator(Summary);
    SumAnim->setToolTip(QStringLiteral("Updating the portfolio"));
    Top->addWidget(ChartModeCombo);
    Top->addWidget(ChartValueCombo);
    Top->addSpacing(8);
    Top->addWidget(CurFIATLbl);
    Top->addSpacing(12);
    Top->addWidget(CurBTCLbl);
    Top->addStretch();
    Top->addWidget(SumAnim);
    L->addLayout(Top);
    CursorValueLbl = new QLabel(Summary);
    CursorValueLbl->setMinimumHeight(CursorValueLbl->fontMetrics().height() * 3);
    CursorValueLbl->setAlignment(Qt::AlignRight | Qt::AlignTop);

    HistoChart = new THistoChart(Summary);
    HistoChart->setFixedHeight(ChartHeightFor(470));
    Summary->installEventFilter(this);
    ChartAnim = new TBusyIndicator(HistoChart);
    NoDataChartLbl = new QLabel(QStringLiteral("no data"), HistoChart);
    NoDataChartLbl->hide();
    auto* ChartBox = new QGridLayout();
    ChartBox->addWidget(HistoChart, 0, 0);
    ChartBox->addWidget(ChartAnim, 0, 0, Qt::AlignCenter);
    ChartBox->addWidget(NoDataChartLbl, 0, 0, Qt::AlignCenter);
    ChartBox->addWidget(CursorValueLbl, 0, 0, Qt::AlignTop | Qt::AlignRight);
    CursorValueLbl->setContentsMargins(0, 4, 48, 0);
    CursorValueLbl->raise(); // over the chart, clear of its right axis
    L->addLayout(ChartBox, 3);
    connect(HistoChart, &THistoChart::CursorValueChanged, this,
            [this](const QString& Text) { CursorValueLbl->setText(Text); });

    Series3 = new QPieSeries();
    auto* Pie = new QChart();
    Pie->setTitle(QStringLiteral("Portfolio"));
    Pie->setTitleBrush(QColor(0x64, 0x95, 0xED));
    QFont TitleFont = Pie->titleFont();
    TitleFont.setBold(true);
    Pie->setTitleFont(TitleFont);
    Pie->addSeries(Series3);
    Pie->legend()->setAlignment(Qt::AlignRight);
    Pie->setBackgroundRoundness(0);
    PortfolioChart = new QChartView(Pie, Summary);
    PortfolioChart->setRenderHint(QPainter::Antialiasing);
    PortfolioChart->setMinimumHeight(180);
    PortfolioAnim = new TBusyIndicator(PortfolioChart);
    PortfolioAnim->setToolTip(QStringLiteral("Pricing the portfolio"));
    NoDataPortfolioLbl = new QLabel(QStringLiteral("no data"), PortfolioChart);
    NoDataPortfolioLbl->hide();
    auto* PieBox = new QGridLayout();
    PieBox->addWidget(PortfolioChart, 0, 0);
    PieBox->addWidget(PortfolioAnim, 0, 0, Qt::AlignCenter);
    PieBox->addWidget(NoDataPortfolioLbl, 0, 0, Qt::AlignCenter);
    L->addLayout(PieBox, 2);

    connect(ChartModeCombo, &QComboBox::currentIndexChanged, this,
            GuardedSlot<int>(this, [this](int) { ChartModeComboChange(); }));
    connect(ChartValueCombo, &QComboBox::currentIndexChanged, this,
            GuardedSlot<int>(this, [this](int) { ChartModeComboChange(); }));
    // Typing selects the coin as soon as the text names one; Return with a text that names none puts
    // the selected item's text back.
    connect(ChartValueCombo->lineEdit(), &QLineEdit::textEdited, this,
            GuardedSlot<const QString&>(this, [this](const QString& Text) { SelectChartValue(Text); }));
    connect(ChartValueCombo->lineEdit(), &QLineEdit::returnPressed, this, GuardedSlot(this, [this] {
                if (!SelectChartValue(ChartValueCombo->currentText()))
                    ChartValueCombo->setEditText(ChartValueCombo->itemText(ChartValueCombo->currentIndex()));
            }));
    return Summary;
}

QWidget* TDiziZeruMain::BuildAboutPanel() {
    auto* Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("AboutPanel"));
    auto* L = new QVBoxLayout(Panel);
    auto* Icon = new QLabel(Panel);
    Icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(64, 64));
    L->addWidget(Icon);
    AppTitleLbl = new QLabel(Panel);
    QFont Title = AppTitleLbl->font();
    Title.setPointSizeF(Title.pointSizeF() * 1.6);
    Title.setBold(true);
    AppTitleLbl->setFont(Title);
    L->addWidget(AppTitleLbl);
    L->addWidget(new QLabel(QStringLiteral("Made by the Tallyvane developers"), Panel));

    auto* Site = LinkLabel(WebSite, Panel); // Label6
    connect(Site, &QLabel::linkActivated, this,
            GuardedSlot<const QString&>(this, [this](const QString& Text) { ShellOpen(Text); }));
    L->addWidget(Site);
    auto* Mail = LinkLabel(FeedbackMail, Panel);
    connect(Mail, &QLabel::linkActivated, this,
            GuardedSlot<const QString&>(
                this, [this](const QString& Text) { ShellOpen(QStringLiteral("mailto:") + Text); }));
    L->addWidget(Mail);

    L->addSpacing(12);
    L->addWidget(new QLabel(QStringLiteral("Credits:"), Panel));
    auto* Prices = LinkLabel(PriceServiceSite, Panel); // Label8
    connect(Prices, &QLabel::linkActivated, this,
            GuardedSlot<const QString&>(this, [this](const QString& Text) { ShellOpen(Text); }));
    L->addWidget(Prices);
    L->addWidget(new QLabel(QStringLiteral("Icons drawn for Tallyvane"), Panel));

    L->addSpacing(12);
    auto* KeyRow = new QHBoxLayout();
    KeyRow->addWidget(new QLabel(QStringLiteral("Price service key:"), Panel));
    PriceKeyEdit = new QLineEdit(Panel);
    PriceKeyEdit->setToolTip(
        QStringLiteral("Optional API key of the price service; sent with every price request"));
    connect(PriceKeyEdit, &QLineEdit::editingFinished, this, GuardedSlot(this, [this] {
                fSettings.PriceServiceAPIKey = PriceKeyEdit->text().trimmed();
                fPrices.SetAPIKey(fSettings.PriceServiceAPIKey);
            }));
    KeyRow->addWidget(PriceKeyEdit, 1);
    L->addLayout(KeyRow);
    LogCheck = new QCheckBox(QStringLiteral("Enable logging"), Panel);
    connect(LogCheck, &QCheckBox::toggled, this, GuardedSlot<bool>(this, [this](bool) { LogCheckChange(); }));
    L->addWidget(LogCheck);
    L->addStretch();
    return Panel;
}

QWidget* TDiziZeruMain::BuildDonatePanel() {
    auto* Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("DonatePanel"));
    Panel->setFixedHeight(kDonateHeight);
    Panel->setMaximumWidth(kDonateWidth);
    Panel->setMinimumWidth(0);
    auto* L = new QHBoxLayout(Panel);
    for (const QString& Coin : {QStringLiteral("BTC"), QStringLiteral("LTC"), QStringLiteral("ETH")}) {
        auto* Column = new QVBoxLayout();
        auto* Image = new QLabel(Panel);
        Image->setPixmap(style()->standardIcon(QStyle::SP_DialogHelpButton).pixmap(72, 72));
        Image->setAlignment(Qt::AlignCenter);
        auto* Caption = new QLabel(Coin, Panel);
        Caption->setAlignment(Qt::AlignCenter);
        Column->addWidget(Image);
        Column->addWidget(Caption);
        L->addLayout(Column);
        fDonateImages.push_back(Image);
        fDonateImages.push_back(Caption);
    }
    fSlideRight = new QPropertyAnimation(Panel, "maximumWidth", this);
    fSlideRight->setDuration(300);
    fSlideRight->setStartValue(0);
    fSlideRight->setEndValue(kDonateWidth);
    connect(fSlideRight, &QPropertyAnimation::finished, this,
            GuardedSlot(this, [this] { SlideRightAnimationFinish(); }));
    Panel->hide();
    return Panel;
}

bool TDiziZeruMain::FormCreate() {
    fLogger.SetNotificationCenter(CreateDesktopNotifier());
    fCurTradesPageFrom = 1;
    fLedger.SetModified(false);
    SetTradesPage(1);
    QApplication::setApplicationName(AppTitle);
    setWindowTitle(AppTitle);
    AppTitleLbl->setText(AppTitle + u' ' + GetAppVersion());
    CreateExchanges();
    FillReportTimeFrames();
    ClearGrids();
    InitPaths();
    // A command-line writer may hold the folder for a moment; another window would overwrite our files.
    fDataLock = std::make_unique<TDataLock>(AppDataPath());
    if (!fDataLock->Acquire(10000)) {
        ShowError(fDataLock->Error());
        fDataLock.reset();
        return false;
    }
    LoadSettings();
    // A newer format or a file that cannot be read: end without touching it.
    if (const TLoadStatus Loaded = LoadTrades();
        Loaded == TLoadStatus::NewerFormat || Loaded == TLoadStatus::Unreadable)
        return false;
    CoinPanel->FIATCombo->setCurrentText(FIATCurrency());
    FIATComboChange();
    ApplyLoadedOptions();
    ClearValueSeries();
    UpdateExchanges(false);
    CoinPanel->FIATCombo->setCurrentText(FIATCurrency());
    FIATLbl->clear();
    BTCLbl->clear();
    CursorValueLbl->clear();
    CurFIATLbl->hide();
    CurBTCLbl->hide();
    TabButtons = {SummaryBtn, DepositsBtn, WithdrawalsBtn, TradesBtn, ReportBtn, SettingsBtn, AboutBtn};
    Grids = {DepositsGrid, WithdrawGrid, TradesGrid};
    BuildExchangeSettingsPanel();
    SummaryBtnMouseDown(SummaryBtn);
    SetDonateImagesVisible(false);
    FundsAnim->SetActive(true);
    PortfolioAnim->SetActive(true);
    ChartAnim->SetActive(true);
    FundsTimerTimer();
    FundsTimer.start();
    fCreated = true;
    return true;
}

void TDiziZeruMain::FormDestroy() {
    if (fDestroyed)
        return;
    fDestroyed = true;
    CommitFocusedEdit();
    FundsTimer.stop();
    ExchangeTimer.stop();
    fWork.BeginClosing();
    // The final save below is the last write of the ledger file.
    fLedger.RefuseDeferredChanges();
    // Without the folder's lock another writer owns the files: nothing of ours is written.
    const bool OwnsFiles = fDataLock != nullptr;
    // The ledger is saved even if what follows fails; an error here must not stop the shutdown.
    if (OwnsFiles)
        Guarded(this, [this] { SaveTrades(); });
    fWork.WaitForUpdates(6000);
    // Exchange loads were cancelled with the closing flag; let them leave before the window goes.
    fWork.WaitForTasks(3000);
    if (OwnsFiles)
        Guarded(this, [this] { SaveSettings(); });
    fLedger.ClearTrades();
    fPrices.HistoFiatValues.Clear();
    if (fLogger.LogEnabled())
        fLogger.CloseLog();
    fLogger.SetNotificationCenter({});
    fDataLock.reset();
}

void TDiziZeruMain::LoadSettings() {
    TSettings Defaults = DefaultSettings(geometry(), QLocale().currencySymbol(QLocale::CurrencySymbol));
    const std::array<TLedgerGrid*, 3> AllGrids{DepositsGrid, WithdrawGrid, TradesGrid};
    for (size_t G = 0; G < AllGrids.size(); ++G)
        for (size_t C = 0; C < Defaults.ColumnWidths[G].size(); ++C)
            Defaults.ColumnWidths[G][C] = AllGrids[G]->columnWidth(static_cast<int>(C));
    const QRect Display = screen() ? screen()->geometry() : QRect();
    fSettings = ReadSettings(AppDataPath() + ConfigFileName, Defaults, Display);

    setGeometry(fSettings.Window);
    for (size_t G = 0; G < AllGrids.size(); ++G) {
        for (size_t C = 0; C < fSettings.ColumnWidths[G].size(); ++C)
            AllGrids[G]->setColumnWidth(static_cast<int>(C), fSettings.ColumnWidths[G][C]);
        AllGrids[G]->FitCommentColumn();
    }
    for (int I = 0; I < ExchangeCount; ++I) {
        const TExchangeSettings& E = fSettings.Exchanges[I];
        ApplyExchangeSettings(E, *Exchanges[I]);
        Exchanges[I]->Modified = false;
        // A stored address replaces the service's real host; without one the host stays as it is.
        if (!E.BaseURL.isEmpty())
            ServiceURLs().Exchanges[I] = E.BaseURL;
    }
    if (!fSettings.PriceServiceURL.isEmpty())
        ServiceURLs().PriceService = fSettings.PriceServiceURL;
    fPrices.SetAPIKey(fSettings.PriceServiceAPIKey);
    fPrices.UseStore(AppDataPath() + PriceStoreFileName);
    PriceKeyEdit->setText(fSettings.PriceServiceAPIKey);
    SetFIATCurrency(fSettings.FIAT);
    {
        const QSignalBlocker Quiet(ChartModeCombo); // the first valuation draws the chart
        ChartModeCombo->setCurrentIndex(fSettings.ChartMode);
    }
    CoinPanel->CoinCurrencyCombo->setCurrentIndex(fSettings.CoinValueSym);
    CoinPanel->CoinTypeCombo->setCurrentIndex(fSettings.CoinValueMode);
    CoinPanel->HideSmallSwitch->setChecked(fSettings.HideSmallValues);
    ReportPage->ReportModeCombo->setCurrentIndex(fSettings.ExportMode);
    ReportPage->ReportTimeCombo->setCurrentIndex(fSettings.ExportTimeMode);
    ReportPage->TaxFreeEdit->setText(QString::number(fSettings.TaxFreeMonths));
    ReportPage->DateFromEdit->setDate(QDateTimeFromDateTime(fSettings.FromDate).date());
    ReportPage->DateToEdit->setDate(QDateTimeFromDateTime(fSettings.ToDate).date());
    ReportPage->OrderCombo->setCurrentIndex(fSettings.Order);
    ReportPage->FileEdit->setText(fSettings.DefaultFileName);
    ReportPage->OpenReportCheck->setChecked(fSettings.OpenFile);
    // Checking the box opens a new log file.
    LogCheck->setChecked(fSettings.DoLog);
}

void TDiziZeruMain::SaveSettings() {
    TSettings S = fSettings;
    S.Window = geometry();
    const std::array<TLedgerGrid*, 3> AllGrids{DepositsGrid, WithdrawGrid, TradesGrid};
    for (size_t G = 0; G < AllGrids.size(); ++G)
        for (size_t C = 0; C < S.ColumnWidths[G].size(); ++C)
            S.ColumnWidths[G][C] = AllGrids[G]->columnWidth(static_cast<int>(C));
    for (int I = 0; I < ExchangeCount; ++I) {
        const TExchangeData& X = *Exchanges[I];
        TExchangeSettings& E = S.Exchanges[I];
        E.Pairs = X.Pairs();
        E.APIKey = X.APIKey();
        E.SecretKey = X.SecretKey();
        E.ExtraField1 = X.ExtraField1();
        E.ExtraField2 = X.ExtraField2();
        E.Enabled = X.Enabled();
    }
    S.FIAT = FIATCurrency();
    S.ChartMode = ChartModeCombo->currentIndex();
    S.CoinValueSym = CoinPanel->CoinCurrencyCombo->currentIndex();
    S.CoinValueMode = CoinPanel->CoinTypeCombo->currentIndex();
    S.HideSmallValues = CoinPanel->HideSmallSwitch->isChecked();
    S.ExportMode = ReportPage->ReportModeCombo->currentIndex();
    S.ExportTimeMode = ReportPage->ReportTimeCombo->currentIndex();
    S.TaxFreeMonths = TaxFreeMonthsFromText(ReportPage->TaxFreeEdit->text());
    S.FromDate = EncodeDateTime(ReportPage->DateFromEdit->date());
    S.ToDate = EncodeDateTime(ReportPage->DateToEdit->date());
    S.Order = ReportPage->OrderCombo->currentIndex();
    S.DefaultFileName = ReportPage->FileEdit->text();
    S.OpenFile = ReportPage->OpenReportCheck->isChecked();
    S.DoLog = fLogger.LogEnabled();
    S.PriceServiceAPIKey = PriceKeyEdit->text().trimmed();
    WriteSettings(AppDataPath() + ConfigFileName, S);
    fSettings = S;
}

void TDiziZeruMain::FillReportTimeFrames() {
    ReportPage->FillReportTimeFrames(QDate::currentDate());
}

void TDiziZeruMain::ApplyLoadedOptions() {
    ReportPage->FileEditChange();
    ReportPage->ReportModeComboChange();
    ReportPage->ReportTimeComboChange();
}

void TDiziZeruMain::GenReportBtnClick() {
    const TLongWork Working(*this);
    const TReportParams Params = ReportPage->Params(QDate::currentDate());
    ReportPage->GenReportBtn->setEnabled(false);
    ReportPage->ReportAnim->SetActive(true);
    // Restored on every way out, errors included; the error then reaches the error display.
    struct TRestore {
        TDiziZeruMain* W;
        ~TRestore() {
            QGuiApplication::restoreOverrideCursor();
            W->ReportPage->ReportAnim->SetActive(false);
            W->ReportPage->ReportStatusLbl->clear();
            W->UpdateActionStates();
            W->ReportPage->FileEditChange();
        }
    } Restore{this};
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool Written =
        GenerateReport(
            fLedger, fPrices, ReportPage->FileName(), Params, [this] { ProcessMessages(); },
            fWork.CancelFlag(), [this](const QString& Text) { ReportPage->ReportStatusLbl->setText(Text); })
            .Written;
    if (Written && ReportPage->OpenFile())
        ShellOpen(ReportPage->FileName());
}

void TDiziZeruMain::ImportCSV(TGridKind Kind, const QString& ChosenFile) {
    QString FileName = ChosenFile;
    if (FileName.isEmpty())
        FileName = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
    if (FileName.isEmpty())
        return;
    const TLongWork Working(*this);
    TCSVImportDlg Dialog(CSVReader(), this);
    Dialog.SetFields(ImportFields(Kind));
    Dialog.SetFileName(FileName);
    const bool Accepted = ExecImportDialog ? ExecImportDialog(Dialog) : Dialog.exec() == QDialog::Accepted;
    if (!Accepted || fCloseRequested)
        return;
    const TImportAssignment Assignment = Dialog.Assignment();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestoreCursor {
        ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } Restore;
    int Offered = 0;
    {
        TLedger::TBusyScope Busy(fLedger);
        Offered = ImportCSVRows(fLedger, CSVReader(), Kind, Assignment, [this] { ProcessMessages(); });
    }
    if (Offered > 0) {
        FillGrids(Kind);
        RebuildCoinList();
        SaveTrades();
    }
}

void TDiziZeruMain::BuildExchangeSettingsPanel() {
    ExBox->BuildExchangePanel();
}

bool TDiziZeruMain::eventFilter(QObject* Watched, QEvent* Event) {
    // The chart keeps its proportions: 0.4 of the summary's width, at most 400 high.
    if (Watched == TabPanels[0] && Event->type() == QEvent::Resize && HistoChart)
        HistoChart->setFixedHeight(ChartHeightFor(TabPanels[0]->width()));
    return QMainWindow::eventFilter(Watched, Event);
}

void TDiziZeruMain::closeEvent(QCloseEvent* Event) {
    // A close that arrives through the message processing of an import, a report or a save must not
    // pull the ledger from under it: it waits until that work has returned.
    if (fLedger.IsBusy() || fLongWork > 0) {
        BeginClosing();
        Event->ignore();
        return;
    }
    FormDestroy();
    Event->accept();
}

void TDiziZeruMain::BeginClosing() {
    if (fCloseRequested)
        return;
    fCloseRequested = true;
    CommitFocusedEdit();
    FundsTimer.stop();
    ExchangeTimer.stop();
    // Stops a report or a price fetch at its next request; exchange loads hand nothing over any more.
    fWork.BeginClosing();
    fLedger.RefuseDeferredChanges();
    centralWidget()->setEnabled(false);
    statusBar()->showMessage(QStringLiteral("Finishing \u2026"));
}

void TDiziZeruMain::CloseWhenIdle() {
    if (fCloseRequested && !fDestroyed && !fLedger.IsBusy() && fLongWork == 0)
        QTimer::singleShot(0, this, [this] { close(); });
}

TDiziZeruMain::TLongWork::~TLongWork() {
    if (--fW.fLongWork == 0)
        fW.CloseWhenIdle();
}

void TDiziZeruMain::CommitFocusedEdit(QWidget* Area) {
    // Losing the focus ends the editing, and an edit takes its value when its editing ends.
    QWidget* Focused = QApplication::focusWidget();
    if (Focused && (!Area || Area->isAncestorOf(Focused)))
        Focused->clearFocus();
}

void TDiziZeruMain::SaveTrades() {
    fLedgerStore.SaveTradesToFile(AppDataPath() + LedgerFileName);
}

TLoadStatus TDiziZeruMain::LoadTrades() {
    return fLedgerStore.LoadTradesFromFile(AppDataPath() + LedgerFileName);
}

void TDiziZeruMain::SummaryBtnMouseDown(QAbstractButton* Sender) {
    for (int I = 0; I < 7; ++I) {
        TPageButton* Button = TabButtons[I];
        QWidget* Panel = TabPanels[I];
        if (Button == Sender) {
            if (I >= 1 && I <= 3)
                Grids[I - 1]->Selection().Clear();
            Button->setChecked(true);
            // The current page's button does not respond.
            Button->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            Panel->show();
        } else {
            if (Panel->isVisible() && I == 5) {
                CommitFocusedEdit(Panel); // the update below must see what was typed last
                UpdateExchanges(true);
            }
            Button->setChecked(false);
            Button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            Panel->hide();
        }
    }
}

void TDiziZeruMain::LogCheckChange() {
    fLogger.SetLogEnabled(LogCheck->isChecked(), AppDataPath() + QStringLiteral("Logs"));
}

void TDiziZeruMain::SetTradesPage(int Page) {
    if (Page < 1)
        return;
    NextTradesBtn->setEnabled(Page > 1);
    if (Page != fCurTradesPageFrom) {
        fCurTradesPageFrom = Page;
        FillGrids(TGridKind::Trades);
    }
}

void TDiziZeruMain::ClearGrids() {
    for (TLedgerGrid* Grid : {DepositsGrid, WithdrawGrid, TradesGrid})
        Grid->Model().SetEntries({});
}

void TDiziZeruMain::SpeedButton1Click() {
    if (!DonatePanel->isVisible()) {
        DonatePanel->setMaximumWidth(0);
        DonatePanel->show();
        fSlideRight->start();
    } else {
        fSlideRight->stop();
        DonatePanel->hide();
        SetDonateImagesVisible(false);
    }
}

void TDiziZeruMain::SlideRightAnimationFinish() {
    SetDonateImagesVisible(true);
}

void TDiziZeruMain::SetDonateImagesVisible(bool Visible) {
    for (QWidget* W : fDonateImages)
        W->setVisible(Visible);
}

void TDiziZeruMain::PostponeTimerTimer() {
    PostponeTimer.stop();
}

void TDiziZeruMain::FundsTimerTimer() {
    fValuation.FundsTimerTimer();
}

void TDiziZeruMain::ExchangeTimerTimer() {
    fUpdater.RefreshExchanges();
}

void TDiziZeruMain::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TDiziZeruMain::UpdateTotalLabels() {
    FIATLbl->setText(FormatFixed(fLedger.TotalFIATValue, 2) + u' ' + CurrencyCodeToSign(FIATCurrency()));
    BTCLbl->setText(FormatFixed(fLedger.TotalBTCValue, 8) + u' ' + BitcoinSign);
}

void TDiziZeruMain::RefreshStarted() {
    SumAnim->SetActive(true);
}

void TDiziZeruMain::RefreshFinished() {
    FundsAnim->SetActive(false);
    PortfolioAnim->SetActive(false);
    fSeries.UpdateHistoValues(ChartModeCombo->currentIndex());
    DrawAllocationPie();
}

void TDiziZeruMain::SeriesNoData() {
    HistoChart->ClearSeries();
    ChartAnim->SetActive(false);
    SumAnim->SetActive(false);
    NoDataChartLbl->show();
}

void TDiziZeruMain::SeriesStarted() {
    NoDataChartLbl->hide();
    SumAnim->SetActive(true);
}

void TDiziZeruMain::RefreshCoinList() {
    CoinPanel->RefreshCoinList(CurrencyCodeToSign(FIATCurrency()));
}

bool TDiziZeruMain::CoinSelected() const {
    return ChartValueCombo->currentIndex() != 0;
}

void TDiziZeruMain::DrawHistoChart(const QString& Sym, const TGraphParams& Params, const TResAr& BTCValues,
                                   const TResAr& FIATValues) {
    ChartAnim->SetActive(false);
    SumAnim->SetActive(false);
    const bool HasBTC = Sym != QStringLiteral("BTC") && !BTCValues.empty();
    if (!HistoChart->SetSeries(Params, BTCValues, FIATValues, HasBTC, fSeries.Now())) {
        Log(QStringLiteral("Cannot draw chart - no price data"));
        return;
    }
    const QString FiatSymbol = CurrencyCodeToSign(FIATCurrency());
    if (!Sym.isEmpty()) {
        const TCoinStatus* S = fLedger.FundsList.Find(Sym);
        const TExtended ChangeFIAT = S ? S->ChangeFIAT : 0;
        const TExtended ChangeBTC = S ? S->ChangeBTC : 0;
        CurFIATLbl->setText(FormatNumber(2, false, FIATValues.back()) + u' ' + FiatSymbol + u' ' +
                            FormatNumber(2, true, ChangeFIAT) + QStringLiteral(" %"));
        if (HasBTC)
            CurBTCLbl->setText(FormatAmount(BitcoinSign, 8, BTCValues.back(), 0.001L) + u' ' +
                               FormatNumber(2, true, ChangeBTC) + QStringLiteral(" %"));
    } else {
        const TExtended First = FIATValues.front();
        CurFIATLbl->setText(
            FIATCurrency() + u' ' +
            FormatNumber(2, true, First != 0 ? fLedger.TotalFIATValue * 100 / First - 100 : 0) +
            QStringLiteral(" %"));
        if (HasBTC) {
            const TExtended FirstBtc = BTCValues.front();
            CurBTCLbl->setText(
                QStringLiteral("BTC ") +
                FormatNumber(2, true, FirstBtc != 0 ? fLedger.TotalBTCValue * 100 / FirstBtc - 100 : 0) +
                QStringLiteral(" %"));
        }
    }
    CurFIATLbl->show();
    CurBTCLbl->setVisible(HasBTC);
}

void TDiziZeruMain::ChartModeComboChange() {
    FundsTimer.stop();
    struct TRestart {
        TDiziZeruMain* W;
        ~TRestart() {
            if (!W->IsClosing() && !W->fUpdater.IsRunning())
                W->FundsTimer.start();
        }
    } Restart{this};
    if (ChartValueCombo->currentIndex() != 0)
        fSeries.UpdateHistoValueSym(ChartValueCombo->currentText(), ChartModeCombo->currentIndex());
    else if (!fValuation.UpdatingFunds())
        fSeries.UpdateHistoValues(ChartModeCombo->currentIndex());
}

bool TDiziZeruMain::SelectChartValue(const QString& Text) {
    const int Index = ChartValueCombo->findText(Text.trimmed(), Qt::MatchFixedString);
    if (Index < 0)
        return false;
    ChartValueCombo->setCurrentIndex(Index); // the index change draws the chart
    return true;
}

void TDiziZeruMain::FIATComboChange() {
    const QString Code = CoinPanel->FIATCombo->currentText().trimmed();
    if (Code.isEmpty())
        return;
    SetFIATCurrency(Code);
    CoinPanel->CoinCurrencyCombo->setItemText(0, Code);
    DepositsGrid->Model().SetColumnHeader(3, QStringLiteral("%1 Price").arg(Code));
    UpdateTotalLabels();
}

void TDiziZeruMain::DrawAllocationPie() {
    Series3->clear();
    const std::vector<TPieSlice> Slices = AllocationSlices(fLedger.FundsList, fLedger.TotalFIATValue);
    NoDataPortfolioLbl->setVisible(Slices.empty());
    TExtended Total = 0;
    for (const TPieSlice& S : Slices)
        Total += S.Value;
    for (const TPieSlice& S : Slices) {
        QPieSlice* Slice = Series3->append(S.Label, static_cast<double>(S.Value));
        // The legend shows each slice's share in front of its name.
        Slice->setLabel(QStringLiteral("%1 % %2").arg(FormatFixed(S.Value * 100 / Total, 1), S.Label));
    }
}

void TDiziZeruMain::ClearValueSeries() {
    HistoChart->ClearSeries();
}

void TDiziZeruMain::CreateExchanges() {
    Exchanges = ::CreateExchanges(ExchangeLoaders(fUpdater));
}

void TDiziZeruMain::ExchangeUpdateBusy(bool Busy) {
    if (Busy)
        FundsTimer.stop();
    else if (!IsClosing())
        FundsTimer.start();
    TradesAnim->SetActive(Busy);
    UpdateActionStates();
}

void TDiziZeruMain::UpdateActionStates() {
    for (QWidget* W : fLedgerActions)
        W->setEnabled(!fLedgerBusy);
    LoadExchangeTradesBtn->setEnabled(!fLedgerBusy && !fUpdater.IsRunning());
    if (!fLedgerBusy)
        ReportPage->FileEditChange(); // Generate follows the file name
}

void TDiziZeruMain::RebuildCoinList() {
    CoinPanel->RebuildCoinList(fLedger.FundsList, CurrencyCodeToSign(FIATCurrency()));
    for (const auto& Coin : fLedger.FundsList)
        if (ChartValueCombo->findText(Coin->Sym, Qt::MatchExactly) < 0)
            ChartValueCombo->addItem(Coin->Sym);
}

void TDiziZeruMain::FillGrids(TGridKind Kind) {
    const bool Trades = Kind == TGridKind::Trades || Kind == TGridKind::All;
    const int PageStart = Trades ? TradesPageStart(fLedger, fCurTradesPageFrom) : 0;
    for (TLedgerGrid* Grid : {DepositsGrid, WithdrawGrid, TradesGrid})
        if (Kind == TGridKind::All || Grid->Kind() == Kind)
            Grid->Model().SetEntries(GridEntries(fLedger, Grid->Kind(), PageStart));
    if (Trades)
        PrevTradesBtn->setEnabled(PageStart > 0);
}

void TDiziZeruMain::DisableTradesPageButtons() {
    PrevTradesBtn->setEnabled(false);
    NextTradesBtn->setEnabled(false);
}

void TDiziZeruMain::PriceNewCoin(TCoinStatus& Coin) {
    fValuation.PriceNewCoin(Coin);
}

void TDiziZeruMain::LedgerBusyChanged(bool Busy) {
    fLedgerBusy = Busy;
    UpdateActionStates();
    if (!Busy)
        CloseWhenIdle();
}

bool TDiziZeruMain::AskErrorYesNo(const QString& Text) {
    QString Shown = Text;
    Shown.replace(u'\r', u'\n');
    QMessageBox Box(QMessageBox::Critical, AppTitle, Shown, QMessageBox::Yes | QMessageBox::No, this);
    Box.setDefaultButton(QMessageBox::Yes);
    return Box.exec() == QMessageBox::Yes;
}

void TDiziZeruMain::ShellOpen(const QString& Target) {
    ::ShellOpen(Target);
}

void TDiziZeruMain::ShowError(const QString& Text) {
    ShowErrorMessage(this, Text);
}
