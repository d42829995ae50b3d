#pragma once

#include "core/ExchangeBalances.h"
#include "core/IncomeKind.h"
#include "core/Ledger.h"
#include "exchanges/ExchangeErrors.h"
#include "exchanges/RequestToolkit.h"
#include "exchanges/SincePoints.h"
#include "net/ExchangeRegistry.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TExchangeUpdater;

// What the window shows of an update: the busy state (button, valuation timer, indicator), the
// 30-minute timer and the ledger save at the end.
class TExchangeUpdateView {
  public:
    virtual ~TExchangeUpdateView() = default;
    virtual void ExchangeUpdateBusy(bool Busy) {}
    // Done of Total exchange loads of the running update have ended.
    virtual void ExchangeUpdateProgress(int Done, int Total) {}
    // An exchange whose settings changed is being loaded with them: regular updates may run again.
    virtual void ChangedSettingsTakenUp() {}
    virtual void SaveLedger() {}
    // Entries an update added that the exchange calls income (rewards, interest), by kind.
    virtual void MarkIncome(const TIncomeList& Marks) {}
    // What an exchange said the account holds, asked at the end of its load, or why it could not be
    // asked.
    virtual void BalancesAsked(const TExchangeBalances& Balances) {}
};

// One load of one exchange, on its task: a copy of the credentials taken on the user-interface
// thread, and the blocking hand-overs through which the task reaches the ledger.
class TLoadContext {
  public:
    TLoadContext(TExchangeUpdater& Updater, int Index, TExchangeCredentials Credentials);

    const int Index;
    const QString Name;
    const TExchangeCredentials Credentials;

    // Keeps the entry for the end of the load: an exchange's entries reach the ledger together, once
    // every page has arrived, so that a failed or cancelled load adds nothing and the next one starts
    // from the same point. False when the load is being cancelled. Income: the exchange calls the
    // deposit a reward of that kind; it is marked so once added.
    bool AddTrade(std::unique_ptr<TTradeData> Entry, TIncomeKind Income = TIncomeKind::None);
    // A movement the service lists that has not completed, or never will ("pending deposit",
    // "cancelled withdrawal"): left out, and counted in the update's note. Many: the plural, when
    // it is not What with an "s".
    void LeaveOut(const QString& What, const QString& Many = {});
    // Where the kind of movement was loaded up to (Unix ms); 0 when never, or when the ledger holds
    // nothing of the exchange any more.
    std::int64_t SincePoint(const QString& Kind);
    // Where the next load of the kind starts; taken up together with this load's entries, so a failed
    // or cancelled load starts again from the same point.
    void MoveSincePoint(const QString& Kind, std::int64_t Ms) { fSince[Kind] = Ms; }
    // Runs the load of one kind of movement so that its failure takes back only what it kept: its error
    // is said, its since point stays, and the trades and the other kinds still reach the ledger. Nothing
    // runs after a failure outside such a kind, or a cancel.
    void LoadKind(const std::function<void()>& Body);
    // Hands the kept entries to the ledger, those it holds skipped; nothing after a recorded error
    // or a cancel.
    void AddKeptEntries();
    size_t KeptCount() const { return fKept.size(); }
    bool Failed() const { return fFailed; }
    bool TradeExists(const QString& OrderId, TDateTime Date);
    QString LastTradeOrderId(const QString& Pair);
    // A copy of the held entry of this exchange with that OrderId; nothing when there is none.
    std::optional<TTradeData> HeldEntry(const QString& OrderId);
    // Sends the request. An answer that is not JSON (an error page, a proxy's text) is recorded as
    // "<Name>: HTTP <status> <the first 200 characters>" and gives nothing.
    std::optional<TJson> Execute(TRESTConnection& C);
    // Records "<Name>: <Message>".
    void AddError(const QString& Message);
    // Tells the user "<Name>: <Text>" at the end of the update: what a load left out on purpose, or
    // how far back the service keeps its history. No error: the load's entries are added.
    void AddNote(const QString& Text);
    void ReportJsonError(const TJson& Value);
    // Runs Ask, which tells through AddBalance what the exchange says the account holds, and hands the
    // balances on. A refusal (a key without the permission, an error answer) is said once in the
    // update's note and leaves the balances unknown; the load itself has not failed for it.
    void AskBalances(const std::function<void(TLoadContext&)>& Ask);
    // Adds to the balance of Symbol (the ledger's symbol): the wallets of one coin add up.
    void AddBalance(const QString& Symbol, TExtended Qty);
    void Log(const QString& Text);
    // Set by the update's Cancel and by closing: connections that hold it stop their transfer.
    TCancelFlag CancelFlag() const;
    bool Cancelled() const;

  private:
    QString LeftOutText() const;
    TExchangeUpdater& fUpdater;
    std::vector<std::unique_ptr<TTradeData>> fKept;
    std::map<std::int32_t, TIncomeKind> fIncome; // by entry ID
    std::map<QString, std::int64_t> fSince;
    struct TLeftOut {
        QString One, Many;
        int Count = 0;
    };
    std::vector<TLeftOut> fLeftOut; // in the order first met
    bool fFailed = false;
    bool fAskingBalances = false;
    QString fBalanceProblem;
    std::map<QString, TExtended> fBalances;
    TCancelFlag fCancel; // the update's, taken when the load starts
};

using TLoadBody = std::function<void(TLoadContext&)>;

// Starts and counts the exchange loads of an update and merges their entries into the ledger.
class TExchangeUpdater {
  public:
    using TExchanges = std::array<std::unique_ptr<TExchangeData>, ExchangeCount>;
    TExchangeUpdater(TLedger& Ledger, TBackgroundWork& Work, TLogger& Logger, TExchanges& Exchanges,
                     TExchangeUpdateView& View);

    void UpdateExchanges(bool OnlyModified);
    void RefreshExchanges();
    // Asks the enabled exchanges that have their information for their balances alone, loading nothing.
    void AskBalances();
    void SetExchangeUpdateCount(int Value);
    int ExchangeUpdateCount() const { return fExchangeUpdateCount; }
    bool IsRunning() const { return fExchangeUpdateCount > 0; }
    // Stops the running update at each load's next request or entry; the exchanges still loading add
    // nothing, those that ended keep what they added.
    void CancelUpdate();
    // Set while the exchange secrets cannot be read (a keyring that does not answer): an update then
    // records this text and loads nothing.
    QString SecretsProblem;
    const TCancelFlag& UpdateCancelFlag() const { return fUpdateCancel; }

    // The frame of one load: counted, logged, Body run on a task with a copy of the credentials,
    // every error recorded with the exchange's prefix, counted down exactly once on every path.
    void StartLoad(int Index, TLoadBody Body);

    TLedger& Ledger() { return fLedger; }
    TBackgroundWork& Work() { return fWork; }
    TLogger& Logger() { return fLogger; }
    // The errors of the running (or last) update.
    TExchangeErrors& Errors() { return fErrors; }
    TExchanges& Exchanges() { return fExchanges; }
    TExchangeUpdateView& View() { return fView; }
    // The notes of the last update, in the order they came.
    const QStringList& Notes() const { return fNotes; }
    void AddNoteOnUiThread(const QString& Text) { fNotes << Text; }
    // Where the movements' since points are kept; empty: nowhere (every load starts from the
    // beginning). Read again at the start of each update.
    QString SincePointFile;
    std::int64_t SincePoint(const QString& Exchange, const QString& Kind);
    // The income marks and since points of one load whose entries were just added.
    void TakeUpLoad(const QString& Exchange, const TIncomeList& Income,
                    const std::map<QString, std::int64_t>& Since);

  private:
    void StartUpdate(bool OnlyModified, bool ClearModified, bool BalancesOnly = false);
    void EndOfUpdate();

    TLedger& fLedger;
    TBackgroundWork& fWork;
    TLogger& fLogger;
    TExchangeErrors fErrors{fLogger, fWork};
    TExchanges& fExchanges;
    TExchangeUpdateView& fView;
    int fExchangeUpdateCount = 0;
    int fExchangeUpdateFrom = 0;
    int fLoadsStarted = 0;
    bool fBalancesOnly = false;
    QStringList fNotes;
    std::unique_ptr<TSincePoints> fSince;
    // Whether the ledger held entries of an exchange when the update started asking: one pass over the
    // ledger per exchange, not one per kind of movement.
    std::map<QString, bool> fHeldAtStart;
    TCancelFlag fUpdateCancel = std::make_shared<std::atomic<bool>>(false);
};

class TSinceTracker;
// Counts a movement of Status that moved no coins yet ("pending deposit", "cancelled withdrawal"; What
// is "deposit" or "withdrawal"), holding the since point back at a pending one's Ms; false for a done
// one, which the caller adds.
bool LeaveOutUnfinished(TLoadContext& Load, TSinceTracker& Next, const QString& Status, std::int64_t Ms,
                        const QString& What);

// Pair items as typed ("BTC/USDT, eth-btc") to the symbols sent to the exchange ("BTCUSDT", "ethbtc").
QStringList SplitPairItems(const QString& Pairs);
