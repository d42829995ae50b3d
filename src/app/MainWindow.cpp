#include "app/MainWindow.h"

#include "core/CoinCodes.h"
#include "core/LedgerUndo.h"
#include "exchanges/Connectors.h"
#include "runtime/AppPaths.h"
#include "session/PriceSettings.h"
#include "ui/about/AboutPage.h"
#include "ui/balances/BalancesPage.h"
#include "ui/desktop/DesktopNotifier.h"
#include "ui/desktop/ErrorDisplay.h"
#include "ui/desktop/ShellOpen.h"
#include "ui/grids/IncomeColumn.h"
#include "ui/grids/LedgerGrid.h"
#include "ui/grids/LedgerPage.h"
#include "ui/grids/TransferMarks.h"
#include "ui/import/ImportFlow.h"
#include "ui/menu/DonatePanel.h"
#include "ui/menu/MenuPanel.h"
#include "ui/menu/PageSwitcher.h"
#include "ui/report/ReportPanel.h"
#include "ui/report/ReportResultView.h"
#include "ui/settings/KeepSecretsDialog.h"
#include "ui/settings/PairFinderFlow.h"
#include "ui/settings/PriceSourcePanel.h"
#include "ui/settings/SettingsPage.h"
#include "ui/summary/CoinListPanel.h"
#include "ui/summary/HoldingsCheck.h"
#include "ui/summary/SummaryPage.h"
#include "ui/summary/ValuesPresenter.h"
#include "ui/widgets/BusyIndicator.h"
#include "ui/widgets/FocusedEdit.h"
#include "ui/widgets/MessageArea.h"
#include "ui/widgets/WorkProgress.h"
#include "util/GeneralHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>
#include <limits>
#include <tuple>

TDiziZeruMain::TDiziZeruMain(QWidget* Parent)
    : QMainWindow(Parent), fValuation(fLedger, fWork, fPrices, fValues),
      fUpdater(fLedger, fWork, fLogger, Exchanges, *this), fSeries(fLedger, fWork, fPrices, fValues) {
    fWork.OnError = [this](const QString& Text) { Log(Text, true); };
    fPrices.ServiceError = [this](const QString& Text) { fUpdater.Errors().Add(Text); };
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

    MenuPanel = new TMenuPanel(this);
    Row->addWidget(MenuPanel);
    FIATLbl = MenuPanel->FIATLbl;
    BTCLbl = MenuPanel->BTCLbl;
    TabButtons = MenuPanel->PageButtons;
    std::tie(SummaryBtn, DepositsBtn, WithdrawalsBtn, TradesBtn, ReportBtn, SettingsBtn, AboutBtn,
             BalancesBtn) = std::tuple_cat(TabButtons);
    FundsAnim = MenuPanel->FundsAnim;
    TradesAnim = MenuPanel->TradesAnim;
    DonateBtn = MenuPanel->DonateBtn;
    connect(MenuPanel, &TMenuPanel::PagePressed, this,
            GuardedSlot<TPageButton*>(this, [this](TPageButton* B) { SummaryBtnMouseDown(B); }));

    auto* PageArea = new QWidget(Central);
    auto* PageColumn = new QVBoxLayout(PageArea);
    PageColumn->setContentsMargins(6, 6, 6, 6);

    SummaryPage = new TSummaryPage(fLedger, PageArea);
    connect(SummaryPage, &TSummaryPage::ChartChoiceChanged, this,
            GuardedSlot(this, [this] { fValues.ChartModeComboChange(); }));
    for (TGridKind Kind : {TGridKind::Deposits, TGridKind::Withdrawals, TGridKind::Trades}) {
        auto* Page = new TLedgerPage(fLedger, Kind, PageArea);
        connect(Page, &TLedgerPage::ImportClicked, this,
                GuardedSlot(this, [this, Kind] { ImportCSV(Kind); }));
        connect(&Page->Grid->Model(), &TLedgerGridModel::EditRefused, this,
                [this](const QString& Text) { statusBar()->showMessage(Text, 20000); });
        fLedgerActions.insert(fLedgerActions.end(), Page->LedgerActions().begin(),
                              Page->LedgerActions().end());
        LedgerPages[static_cast<size_t>(Kind) - 1] = Page;
    }
    fUndo = std::make_unique<TLedgerUndo>(fLedger);
    for (TLedgerPage* Page : LedgerPages)
        Page->Grid->Model().Undo = fUndo.get();
    auto* Undo = new QShortcut(QKeySequence::Undo, this);
    connect(Undo, &QShortcut::activated, this, GuardedSlot(this, [this] { UndoLastChange(); }));
    DepositsGrid = LedgerPages[0]->Grid;
    WithdrawGrid = LedgerPages[1]->Grid;
    TradesGrid = LedgerPages[2]->Grid;
    TradesPage = LedgerPages[2];
    connect(TradesPage, &TLedgerPage::LoadFromExchangesClicked, this,
            GuardedSlot(this, [this] { LoadExchangeTradesBtnClick(); }));
    TransferMarks = new TTransferMarks(fLedger, DepositsGrid, WithdrawGrid, this);
    connect(TransferMarks, &TTransferMarks::Message, this,
            [this](const QString& Text) { statusBar()->showMessage(Text); });
    ReportPage = new TReportPanel(PageArea);
    IncomeColumn = new TIncomeColumn(fLedger, DepositsGrid, this);
    connect(IncomeColumn, &TIncomeColumn::Message, this,
            [this](const QString& Text) { statusBar()->showMessage(Text); });
    ReportPage->TransferChoices = [this] { return TransferMarks->Choices(); };
    ReportPage->IncomeMarks = [this] { return IncomeColumn->Marks(); };
    connect(IncomeColumn, &TIncomeColumn::MarksChanged, ReportPage->ResultView,
            &TReportResultView::MarkOutOfDate);
    connect(ReportPage->ResultView, &TReportResultView::OpenEntry, this,
            GuardedSlot<std::int32_t>(this, [this](std::int32_t Id) { ShowEntry(Id); }));
    connect(ReportPage, &TReportPanel::GenerateClicked, this,
            GuardedSlot(this, [this] { GenReportBtnClick(); }));
    SettingsPage = new TSettingsPage(Exchanges, PageArea);
    PricesBox = SettingsPage->PricesBox;
    ExBox = SettingsPage->ExBox;
    AboutPage = new TAboutPage(PageArea);
    connect(AboutPage, &TAboutPage::OpenRequested, this,
            GuardedSlot<const QString&>(this, [this](const QString& Target) { ShellOpen(Target); }));
    connect(PricesBox, &TPriceSourcePanel::PriceKeyEdited, this,
            GuardedSlot<const QString&>(this, [this](const QString& Key) {
                fSettings.PriceServiceAPIKey = Key;
                fPrices.SetAPIKey(Key);
            }));
    connect(PricesBox, &TPriceSourcePanel::SourceChanged, this,
            GuardedSlot<const QString&>(this, [this](const QString& Source) { PriceSourceChange(Source); }));
    connect(AboutPage, &TAboutPage::LoggingToggled, this,
            GuardedSlot<bool>(this, [this](bool) { LogCheckChange(); }));

    MessageBar = new TMessageArea(PageArea);
    HoldingsCheck = new THoldingsCheck(
        fLedger,
        [this](const QStringList& Gaps) {
            MessageBar->Show(
                QStringLiteral("History is missing"),
                Gaps.join(u'\n') +
                    QStringLiteral("\nImport the exchange's older exports, or load it again, before "
                                   "reporting: the gains of these coins cannot be right."));
        },
        this);
    BalancesPage = new TBalancesPage(PageArea);
    connect(BalancesPage, &TBalancesPage::AskClicked, this, GuardedSlot(this, [this] {
                if (!fUpdater.IsRunning())
                    fUpdater.AskBalances();
            }));
    HoldingsCheck->Balances = [this] {
        return fBalanceBook ? fBalanceBook->List() : std::vector<TExchangeBalances>{};
    };
    HoldingsCheck->Checked = [this](const TBalanceCheck& Check) {
        BalancesPage->Show(Check);
        std::map<QString, QStringList> Differing;
        for (const TBalanceRow& R : Check.Rows)
            if (!R.Agree)
                Differing[R.Symbol] << R.Exchange;
        CoinPanel->SetBalanceMarks(std::move(Differing));
    };
    PageColumn->addWidget(MessageBar);
    TabPanels = {SummaryPage, LedgerPages[0], LedgerPages[1], LedgerPages[2],
                 ReportPage,  SettingsPage,   AboutPage,      BalancesPage};
    for (QWidget* Panel : TabPanels) {
        // A page fits the window as it is: showing one never resizes the window.
        Panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        PageColumn->addWidget(Panel, 1);
        Panel->hide();
    }
    DonatePanel = new TDonatePanel(PageArea);
    connect(MenuPanel, &TMenuPanel::DonateClicked, this,
            GuardedSlot(this, [this] { DonatePanel->Toggle(); }));
    PageColumn->addWidget(DonatePanel, 0, Qt::AlignLeft | Qt::AlignBottom);
    Row->addWidget(PageArea, 1);

    CoinPanel = new TCoinListPanel(Central);
    CoinPanel->setFixedWidth(TMenuPanel::Width);
    connect(CoinPanel, &TCoinListPanel::OptionsChanged, this,
            GuardedSlot(this, [this] { RebuildCoinList(); }));
    connect(CoinPanel->FIATCombo, &QComboBox::currentTextChanged, this,
            GuardedSlot<const QString&>(this, [this](const QString&) { fValues.FIATComboChange(); }));
    connect(CoinPanel, &TCoinListPanel::CoinClicked, this,
            GuardedSlot<const QString&>(this, [this](const QString& Sym) {
                SummaryPage->SelectChartValue(Sym);
                if (!TabPanels[0]->isVisible())
                    SummaryBtnMouseDown(SummaryBtn);
            }));
    connect(CoinPanel, &TCoinListPanel::BalanceMarkClicked, this,
            GuardedSlot<const QString&>(this, [this](const QString&) { SummaryBtnMouseDown(BalancesBtn); }));
    Row->addWidget(CoinPanel);

    setCentralWidget(Central);
    fPages = std::make_unique<TPageSwitcher>(TabButtons, TabPanels);
    fPages->Showing = [this](int Index) {
        if (Index >= 1 && Index <= 3)
            LedgerPages[Index - 1]->Grid->ClearSelection();
    };
    fPages->Leaving = [this](int Index) {
        if (Index == 5) {
            CommitFocusedEdit(TabPanels[5]); // the update below must see what was typed last
            UpdateExchanges(true);
        }
    };
    fSettingsOwners = {LedgerPages[0], LedgerPages[1], LedgerPages[2], SettingsPage,
                       SummaryPage,    CoinPanel,      ReportPage,     AboutPage};
    TValuesPresenter::TWidgets Shown{SummaryPage, CoinPanel,  FIATLbl,      BTCLbl,     FundsAnim,
                                     PricesBox,   MessageBar, DepositsGrid, &FundsTimer};
    Shown.MayRefresh = [this] { return !IsClosing() && !fUpdater.IsRunning(); };
    Shown.PriceAgain = [this] {
        if (fCreated && !IsClosing())
            FundsTimerTimer();
    };
    fValues.Attach(std::move(Shown), fSeries, fValuation);
    fLedgerActions.push_back(ReportPage->GenReportBtn);
    // First start: the client area is centred on the screen holding the window; stored settings
    // may move it later.
    resize(825, 810);
    // The least at which the menu column, the coin list and a page's controls all fit.
    setMinimumSize(760, 560);
    if (const QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

bool TDiziZeruMain::FormCreate() {
    // Errors are said in the window whether or not the desktop shows notifications.
    fLogger.SetNotificationCenter([this, Desktop = CreateDesktopNotifier()](
                                      const QString& Name, const QString& Title, const QString& Body) {
        if (Desktop)
            Desktop(Name, Title, Body);
        if (Name == NotificationError)
            MessageBar->Show(Title, Body);
    });
    fLedger.SetModified(false);
    TradesPage->SetTradesPage(1);
    QApplication::setApplicationName(AppTitle);
    setWindowTitle(AppTitle);
    AboutPage->AppTitleLbl->setText(AppTitle + u' ' + GetAppVersion());
    Exchanges = ::CreateExchanges(ExchangeLoaders(fUpdater));
    ReportPage->FillReportTimeFrames(QDate::currentDate());
    for (TLedgerPage* Page : LedgerPages)
        Page->Clear();
    fSession.UseFolder(InitPaths());
    // A command-line writer may hold the folder for a moment; another window would overwrite our files.
    if (!fSession.TakeLock(10000)) {
        ShowError(fSession.LockError());
        return false;
    }
    LoadSettings();
    // A newer format or a file that cannot be read: end without touching it.
    if (const TLoadStatus Loaded = fSession.LoadLedger();
        Loaded == TLoadStatus::NewerFormat || Loaded == TLoadStatus::Unreadable)
        return false;
    // Coins that earlier updates stored under an exchange's own code take the common one, once.
    if (const QStringList Renamed = RenameExchangeCodes(fLedger); !Renamed.isEmpty()) {
        Log(Renamed.join(u'\n'), false);
        MessageBar->Show(
            QStringLiteral("Coins renamed"),
            Renamed.join(u'\n') +
                QStringLiteral("\nEarlier updates stored them under the exchange's own code; they are "
                               "now held and priced under the common one."));
    }
    TransferMarks->Load(AppDataPath() + TransferFileName);
    IncomeColumn->Load(AppDataPath() + IncomeFileName);
    fUpdater.SincePointFile = AppDataPath() + SincePointFileName;
    fBalanceBook = std::make_unique<TBalanceBook>(AppDataPath() + BalanceFileName);
    if (const QString Error = fBalanceBook->Load(fLedger.DatabaseId); !Error.isEmpty())
        Log(Error + QStringLiteral("; the exchanges' balances are asked anew"), true);
    HoldingsCheck->BalancesChanged();
    CoinPanel->SelectFiat(FIATCurrency());
    fValues.FIATComboChange();
    SummaryPage->ClearValueSeries();
    UpdateExchanges(false);
    CoinPanel->SelectFiat(FIATCurrency());
    FIATLbl->clear();
    BTCLbl->clear();
    ExBox->BuildExchangePanel();
    PairFinder = new TPairFinderFlow(ExBox, Exchanges, fLedger, fWork);
    // The page of the last run.
    SummaryBtnMouseDown(TabButtons[static_cast<size_t>(
        std::clamp(fSettings.Page, 0, static_cast<int>(TabButtons.size()) - 1))]);
    DonatePanel->SetImagesVisible(false);
    FundsAnim->SetActive(true);
    SummaryPage->ShowStarting();
    FundsTimerTimer();
    FundsTimer.start();
    fAutoSave.Start();
    fSignals = std::make_unique<TTerminationSignals>([this] { close(); });
    fCreated = true;
    return true;
}

void TDiziZeruMain::FormDestroy() {
    if (fDestroyed)
        return;
    fDestroyed = true;
    StopWork();
    fAutoSave.Stop();
    fSignals.reset();
    // Without the folder's lock another writer owns the files: nothing of ours is written.
    const bool OwnsFiles = fSession.OwnsFiles();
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
    fSession.ReleaseLock();
}

void TDiziZeruMain::LoadSettings() {
    // What a page shows before any settings exist is its default.
    TSettings Defaults = DefaultSettings(geometry(), QLocale().currencySymbol(QLocale::CurrencySymbol));
    for (TLedgerPage* Page : LedgerPages)
        Page->StoreSettings(Defaults);
    const QRect Display = screen() ? screen()->geometry() : QRect();
    fSettings = fSession.ReadSettings(Defaults, Display);
    ShowSecretPlace();
    setGeometry(fSettings.Window);
    if (fSettings.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    fSession.ApplySettings(fSettings);
    for (TSettingsOwner* Page : fSettingsOwners)
        Page->ApplySettings(fSettings);
}

void TDiziZeruMain::SaveSettings() {
    TSettings S = fSettings;
    // A maximised window keeps the size it returns to.
    S.Maximized = isMaximized();
    S.Window = S.Maximized ? normalGeometry() : geometry();
    for (int I = 0; I < static_cast<int>(TabButtons.size()); ++I)
        if (TabButtons[static_cast<size_t>(I)]->isChecked())
            S.Page = I;
    S.FIAT = FIATCurrency();
    for (const TSettingsOwner* Page : fSettingsOwners)
        Page->StoreSettings(S);
    try {
        S.SecretPlace = WriteSettings(fSession.ConfigPath(), S, &fSession.Keyring());
    } catch (const TSecretsRefused& Refused) {
        // Every other setting is written; the refused secrets are the user's to place.
        S.SecretPlace = TSecretPlace::Keyring;
        OfferToKeepSecretsInConfigFile(this, fSession.ConfigPath(), S, Refused);
    }
    fSettings = S;
    ShowSecretPlace();
}

void TDiziZeruMain::ShowSecretPlace() {
    AboutPage->SecretsLbl->setText(SecretPlaceText(fSettings.SecretPlace));
    fUpdater.SecretsProblem =
        fSettings.SecretPlace == TSecretPlace::Unavailable ? SecretsUnavailableText : QString();
}

void TDiziZeruMain::ShowEntry(std::int32_t Id) {
    const TTradeData* Entry = nullptr;
    fLedger.TradesList.ForEach([&](int, const TTradeData* E) {
        if (E->ID == Id)
            Entry = E;
    });
    if (!Entry) {
        statusBar()->showMessage(QStringLiteral("That entry is no longer in the ledger"), 10000);
        return;
    }
    const int Page = Entry->IsDeposit ? 0 : Entry->IsWithdrawal ? 1 : 2;
    SummaryBtnMouseDown(Page == 0 ? DepositsBtn : Page == 1 ? WithdrawalsBtn : TradesBtn);
    LedgerPages[static_cast<size_t>(Page)]->ShowEntry(Id);
}

void TDiziZeruMain::GenReportBtnClick() {
    const TLongWork Working(*this);
    const bool Written = ReportPage->Generate(
        fLedger, fPrices, statusBar(), [this] { ProcessMessages(); }, IsClosing());
    UpdateActionStates();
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
    TImportFlow::TWindow Window{this, statusBar(), MessageBar};
    Window.Pump = [this] { ProcessMessages(); };
    Window.Closing = [this] { return fCloseRequested; };
    Window.Added = [this](TGridKind Added) {
        FillGrids(Added);
        RebuildCoinList();
        SaveTrades();
    };
    Window.Income = [this](const TIncomeList& Marks) { IncomeColumn->Mark(Marks); };
    TImportFlow Flow(fLedger, fSession.ConfigPath(), std::move(Window));
    Flow.ExecImportDialog = ExecImportDialog;
    Flow.Run(Kind, FileName);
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
    StopWork();
    centralWidget()->setEnabled(false);
    statusBar()->showMessage(QStringLiteral("Finishing \u2026"));
}

void TDiziZeruMain::StopWork() {
    CommitFocusedEdit();
    FundsTimer.stop();
    ExchangeTimer.stop();
    // Stops a report or a price fetch at its next request; exchange loads hand nothing over any more.
    fWork.BeginClosing();
    ReportPage->CancelRunning();
    // The final save is the last write of the ledger file.
    fLedger.RefuseDeferredChanges();
}

void TDiziZeruMain::CloseWhenIdle() {
    if (fCloseRequested && !fDestroyed && !fLedger.IsBusy() && fLongWork == 0)
        QTimer::singleShot(0, this, [this] { close(); });
}

TDiziZeruMain::TLongWork::~TLongWork() {
    if (--fW.fLongWork == 0)
        fW.CloseWhenIdle();
}

void TDiziZeruMain::SaveTrades() {
    fSession.SaveLedger();
}

void TDiziZeruMain::SummaryBtnMouseDown(QAbstractButton* Sender) {
    fPages->Show(Sender);
}

void TDiziZeruMain::PriceSourceChange(const QString& Source) {
    fSettings.PriceSource = Source;
    fSettings.PriceServiceAPIKey = PricesBox->PriceKeyEdit->text().trimmed();
    ApplyPriceSettings(fPrices, fSettings);
    fValues.ShowFiatNote();
    // Every value shown came from the other source: price the holdings again.
    if (fCreated && !IsClosing())
        FundsTimerTimer();
}

void TDiziZeruMain::LogCheckChange() {
    fLogger.SetLogEnabled(AboutPage->LogCheck->isChecked(), AppDataPath() + QStringLiteral("Logs"));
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

void TDiziZeruMain::LoadExchangeTradesBtnClick() {
    const bool AnySetUp = std::any_of(Exchanges.begin(), Exchanges.end(),
                                      [](const auto& E) { return E && E->Enabled() && E->HasInfo(); });
    if (AnySetUp || !fUpdater.SecretsProblem.isEmpty()) {
        fUpdater.RefreshExchanges();
        return;
    }
    QMessageBox Box(QMessageBox::Information, AppTitle,
                    QStringLiteral("No exchange is set up yet: type an exchange's API key and secret on the "
                                   "Settings page, then load again."),
                    QMessageBox::Cancel, this);
    Box.setObjectName(QStringLiteral("NoExchangeSetUp"));
    QPushButton* Open = Box.addButton(QStringLiteral("Open &Settings"), QMessageBox::AcceptRole);
    Open->setObjectName(QStringLiteral("OpenSettings"));
    Box.setDefaultButton(Open);
    Box.exec();
    if (Box.clickedButton() == Open && !IsClosing())
        SummaryBtnMouseDown(SettingsBtn);
}

void TDiziZeruMain::UndoLastChange() {
    if (fLedgerBusy || IsClosing())
        return;
    const QString Said = fUndo->Undo();
    if (Said.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Nothing to undo"), 5000);
        return;
    }
    // The ledger announced the change; the grids followed it.
    statusBar()->showMessage(Said, 10000);
}

void TDiziZeruMain::MarkIncome(const TIncomeList& Marks) {
    IncomeColumn->Mark(Marks);
}

void TDiziZeruMain::BalancesAsked(const TExchangeBalances& Balances) {
    if (!fBalanceBook)
        return;
    if (const QString Error = fBalanceBook->Set(Balances); !Error.isEmpty())
        Log(Error, true);
    HoldingsCheck->BalancesChanged();
}

void TDiziZeruMain::ExchangeUpdateBusy(bool Busy) {
    if (Busy)
        FundsTimer.stop();
    else if (!IsClosing())
        FundsTimer.start();
    TradesAnim->SetActive(Busy);
    BalancesPage->AskBtn->setEnabled(!Busy);
    fUpdateProgress.reset(Busy ? new TWorkProgress(statusBar()) : nullptr);
    if (fUpdateProgress)
        fUpdateProgress->OnCancel = [this] { fUpdater.CancelUpdate(); };
    UpdateActionStates();
}

void TDiziZeruMain::ExchangeUpdateProgress(int Done, int Total) {
    if (fUpdateProgress)
        fUpdateProgress->Show(
            QStringLiteral("Loading trades from the exchanges, %1 of %2").arg(Done).arg(Total));
}

void TDiziZeruMain::UpdateActionStates() {
    for (QWidget* W : fLedgerActions)
        W->setEnabled(!fLedgerBusy);
    TradesPage->LoadExchangeTradesBtn->setEnabled(!fLedgerBusy && !fUpdater.IsRunning());
    if (!fLedgerBusy)
        ReportPage->FileEditChange(); // Generate follows the file name
}

void TDiziZeruMain::FillGrids(TGridKind Kind) {
    TransferMarks->Invalidate();
    for (TLedgerPage* Page : LedgerPages)
        if (Kind == TGridKind::All || Page->Kind() == Kind)
            Page->Fill();
}

void TDiziZeruMain::LedgerWorkStep() {
    ProcessMessages();
}

void TDiziZeruMain::HoldingsChanged() {
    ReportPage->ResultView->MarkOutOfDate();
    HoldingsCheck->HoldingsChanged();
    fValues.UpdateTotalLabels();
    fValues.RebuildCoinList();
}

void TDiziZeruMain::EntriesChanged(TGridKind Kind) {
    ReportPage->ResultView->MarkOutOfDate();
    FillGrids(Kind);
}

void TDiziZeruMain::EntriesCleared() {
    ReportPage->ResultView->MarkOutOfDate();
    if (fUndo)
        fUndo->Clear(); // the entries it would bring back belong to a ledger that is gone
    TradesPage->DisablePaging();
}

void TDiziZeruMain::CoinAdded(TCoinStatus& Coin) {
    fValuation.PriceNewCoin(Coin);
}

void TDiziZeruMain::LedgerError(const QString& Text) {
    ShowError(Text);
}

void TDiziZeruMain::NewerLedgerFormat() {
    if (AskErrorYesNo(NewerLedgerFormatQuestion()))
        ShellOpen(DownloadPageUrl);
}

void TDiziZeruMain::BusyChanged(bool Busy) {
    fLedgerBusy = Busy;
    UpdateActionStates();
    if (!Busy)
        CloseWhenIdle();
}

bool TDiziZeruMain::AskErrorYesNo(const QString& Text) {
    return AskErrorQuestion(this, Text);
}

void TDiziZeruMain::ShellOpen(const QString& Target) {
    ::ShellOpen(Target);
}

void TDiziZeruMain::ShowError(const QString& Text) {
    ShowErrorMessage(this, Text);
}
