#pragma once

#include "exchanges/ExchangeUpdater.h"
#include "net/ExchangeRegistry.h"
#include "portfolio/ValuationRefresh.h"
#include "portfolio/ValueSeries.h"
#include "runtime/TerminationSignals.h"
#include "session/AutoSave.h"
#include "session/Session.h"
#include "settings/SettingsSchema.h"
#include "ui/summary/ValuesPresenter.h"
#include "ui/widgets/PageButton.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <array>
#include <memory>

class QLabel;
class QPushButton;
class TAboutPage;
class TBusyIndicator;
class TCoinListPanel;
class TExchangeSettingsPanel;
class TLedgerGrid;
class TLedgerPage;
class TPriceSourcePanel;
class TReportPanel;
class TSummaryPage;
class TMessageArea;
class TMenuPanel;
class TPageSwitcher;
class TSettingsOwner;
class TSettingsPage;
class TDonatePanel;
class TIncomeColumn;
class TPairFinderFlow;
class THoldingsCheck;
class TBalancesPage;
class TBalanceBook;
class TLedgerUndo;
class TTransferMarks;

class TWorkProgress;

class TDiziZeruMain : public QMainWindow, public TLedgerListener, public TExchangeUpdateView {
    Q_OBJECT
  public:
    explicit TDiziZeruMain(QWidget* Parent = nullptr);
    ~TDiziZeruMain() override;

    // Start-up. False when the application must end at once (a ledger file of a newer format).
    bool FormCreate();
    // Shutdown: saves what changed, waits briefly for price tasks, releases the state. Runs once.
    void FormDestroy();

    void Log(const QString& S, bool IsError = false) { fLogger.Log(S, IsError); }
    void Notify(const QString& Name, const QString& Title, const QString& Body) {
        fLogger.Notify(Name, Title, Body);
    }
    void SaveTrades();
    void LoadSettings();
    void SaveSettings();
    // Where secrets go besides config.xml: the desktop keyring unless given before the settings are read.
    void UseSecretStore(std::unique_ptr<TSecretStore> Store) { fSession.UseSecretStore(std::move(Store)); }
    const TSettings& Settings() const { return fSettings; }
    void SummaryBtnMouseDown(QAbstractButton* Sender);
    void LogCheckChange();
    // The user chose where prices come from ("public" or "cryptocompare").
    void PriceSourceChange(const QString& Source);

    TLedger& Ledger() { return fLedger; }
    TBackgroundWork& Work() { return fWork; }
    TLogger& Logger() { return fLogger; }
    TPriceService& Prices() { return fPrices; }
    TValuationRefresh& Valuation() { return fValuation; }
    bool IsClosing() const { return fWork.IsClosing(); }
    // The shutdown ran: the final save is done and the window holds no ledger any more.
    bool IsShutDown() const { return fDestroyed; }

    // TLedgerListener
    void LedgerWorkStep() override;
    void HoldingsChanged() override;
    void EntriesChanged(TGridKind Kind) override;
    void EntriesCleared() override;
    void CoinAdded(TCoinStatus& Coin) override;
    void BusyChanged(bool Busy) override;
    void LedgerError(const QString& Text) override;
    void NewerLedgerFormat() override;

    void ProcessMessages();
    void RebuildCoinList() { fValues.RebuildCoinList(); }
    void FillGrids(TGridKind Kind);
    // A modal error question with Yes (the default) and No; test seam.
    virtual bool AskErrorYesNo(const QString& Text);
    // Opens a file or address with the desktop's program for it; test seam.
    virtual void ShellOpen(const QString& Target);
    void ShowError(const QString& Text);

    TValueSeries& Series() { return fSeries; }

    // TExchangeUpdateView
    void ExchangeUpdateBusy(bool Busy) override;
    void ExchangeUpdateProgress(int Done, int Total) override;
    void ChangedSettingsTakenUp() override { ExchangeTimer.start(); }
    void SaveLedger() override { SaveTrades(); }
    void MarkIncome(const TIncomeList& Marks) override;
    void BalancesAsked(const TExchangeBalances& Balances) override;
    // Takes the last edit or deletion back (Ctrl+Z), saying what it did.
    void UndoLastChange();
    TExchangeUpdater& Updater() { return fUpdater; }
    // Loads from the exchanges that are set up; with none, says so and offers the Settings page.
    void LoadExchangeTradesBtnClick();
    void GenReportBtnClick();
    // Opens the entry's page with the entry selected and in view.
    void ShowEntry(std::int32_t Id);
    // Import of a CSV file into one kind of entry; FileName empty asks the user.
    void ImportCSV(TGridKind Kind, const QString& FileName = QString());
    // Test seam: runs the assignment dialog; false when the user cancels.
    std::function<bool(class TCSVImportDlg&)> ExecImportDialog;

    std::array<std::unique_ptr<TExchangeData>, ExchangeCount> Exchanges;

    // The pages, and the controls the window itself owns, named after their role.
    TSummaryPage* SummaryPage = nullptr;
    std::array<TLedgerPage*, 3> LedgerPages{}; // deposits, withdrawals, trades
    TLedgerPage* TradesPage = nullptr;
    TTransferMarks* TransferMarks = nullptr; // the transfer column and menu of deposits and withdrawals
    TIncomeColumn* IncomeColumn = nullptr;   // the deposits' Kind column: income or a plain deposit
    TPairFinderFlow* PairFinder = nullptr;
    THoldingsCheck* HoldingsCheck = nullptr; // history that is missing, and the exchanges' balances
    TBalancesPage* BalancesPage = nullptr;
    TMessageArea* MessageBar = nullptr; // errors of work the user started, above the pages
    TReportPanel* ReportPage = nullptr;
    TExchangeSettingsPanel* ExBox = nullptr;
    TSettingsPage* SettingsPage = nullptr;
    TPriceSourcePanel* PricesBox = nullptr;
    TAboutPage* AboutPage = nullptr;
    TLedgerGrid* DepositsGrid = nullptr;
    TLedgerGrid* WithdrawGrid = nullptr;
    TLedgerGrid* TradesGrid = nullptr;
    QLabel* FIATLbl = nullptr;
    QLabel* BTCLbl = nullptr;
    TCoinListPanel* CoinPanel = nullptr;
    TPageButton* SummaryBtn = nullptr;
    TPageButton* DepositsBtn = nullptr;
    TPageButton* WithdrawalsBtn = nullptr;
    TPageButton* TradesBtn = nullptr;
    TPageButton* ReportBtn = nullptr;
    TPageButton* SettingsBtn = nullptr;
    TPageButton* AboutBtn = nullptr;
    TPageButton* BalancesBtn = nullptr;
    QPushButton* DonateBtn = nullptr;
    TBusyIndicator* FundsAnim = nullptr;  // menu column: from start-up until the first valuation ends
    TBusyIndicator* TradesAnim = nullptr; // menu column: while exchanges load
    TMenuPanel* MenuPanel = nullptr;
    TDonatePanel* DonatePanel = nullptr;
    std::array<TPageButton*, 8> TabButtons{};
    std::array<QWidget*, 8> TabPanels{};
    QTimer FundsTimer;
    QTimer ExchangeTimer;
    QTimer PostponeTimer;

  protected:
    void closeEvent(QCloseEvent* Event) override;

  private:
    // Marks work that lets the event loop run (an import, a report): a close request that arrives
    // meanwhile waits for it to end.
    class TLongWork {
      public:
        explicit TLongWork(TDiziZeruMain& W) : fW(W) { ++fW.fLongWork; }
        ~TLongWork();
        TLongWork(const TLongWork&) = delete;
        TLongWork& operator=(const TLongWork&) = delete;

      private:
        TDiziZeruMain& fW;
    };
    // A close arrived while work runs: stop what can stop, take no more input, close once it ended.
    void BeginClosing();
    // The one stop sequence of a close and of the shutdown: timers, background work, a running report
    // and changes still waiting stop; the edit being typed is taken first.
    void StopWork();
    void CloseWhenIdle();
    void BuildWindow();
    void PostponeTimerTimer();
    void FundsTimerTimer();
    void ExchangeTimerTimer();
    void UpdateExchanges(bool ModifiedOnly) { fUpdater.UpdateExchanges(ModifiedOnly); }
    void UpdateActionStates();

    // What the command line starts too: work, log, ledger, lock, keyring, prices.
    TSession fSession{*this};
    TBackgroundWork& fWork = fSession.Work();
    TLogger& fLogger = fSession.Logger();
    TLedger& fLedger = fSession.Ledger();
    TPriceService& fPrices = fSession.Prices();
    TValuesPresenter fValues{fLedger, fLogger};
    TValuationRefresh fValuation;
    TExchangeUpdater fUpdater;
    TValueSeries fSeries;
    std::unique_ptr<TTerminationSignals> fSignals; // SIGTERM and SIGHUP close the window
    std::unique_ptr<TPageSwitcher> fPages;
    std::vector<TSettingsOwner*> fSettingsOwners; // the pages that keep their choices in the settings
    // Saves the ledger a few seconds after a change, so that a typed row outlives a crash; said where
    // the user looks, not in a dialog every few seconds, when it fails.
    TAutoSave fAutoSave{fSession, [this] { return fLongWork == 0 && !IsClosing(); },
                        [this](const QString& Text) { statusBar()->showMessage(Text); }};
    void ShowSecretPlace();
    bool fLedgerBusy = false;
    // The settings as loaded; values of controls that do not exist yet are written back from here.
    TSettings fSettings;
    bool fCreated = false;
    bool fDestroyed = false;
    bool fCloseRequested = false;
    std::unique_ptr<TWorkProgress> fUpdateProgress; // while an exchange update runs
    int fLongWork = 0;
    std::vector<QWidget*> fLedgerActions;       // disabled while the ledger is busy
    std::unique_ptr<TBalanceBook> fBalanceBook; // the exchanges' last balances, beside the ledger
    std::unique_ptr<TLedgerUndo> fUndo;         // Ctrl+Z: the last edits and deletions, taken back
};
