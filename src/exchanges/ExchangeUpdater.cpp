#include "exchanges/ExchangeUpdater.h"

#include "core/LedgerQueries.h"
#include "exchanges/Connectors.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MovementWindows.h"
#include "util/TextParsing.h"

#include <QDateTime>
#include <cmath>
#include <exception>

TLoadContext::TLoadContext(TExchangeUpdater& Updater, int Index, TExchangeCredentials Credentials)
    : Index(Index), Name(ExchangeInfos()[Index].Name), Credentials(std::move(Credentials)), fUpdater(Updater),
      fCancel(Updater.UpdateCancelFlag()) {}

bool TLoadContext::AddTrade(std::unique_ptr<TTradeData> Entry, TIncomeKind Income) {
    if (Cancelled())
        return false;
    // Whatever a service answers, an entry without a coin or a quantity is no entry: it would sit in
    // the ledger as junk and count nowhere.
    const bool Movement = Entry->IsDeposit || Entry->IsWithdrawal;
    if (Entry->SymbolLeft.isEmpty() || (!Movement && Entry->SymbolRight.isEmpty()) || !(Entry->Qty > 0)) {
        Log(QStringLiteral("%1: left out a transaction without a coin or a quantity (id %2)")
                .arg(Name, Entry->OrderId));
        return true;
    }
    if (Income != TIncomeKind::None)
        fIncome[Entry->ID] = Income;
    fKept.push_back(std::move(Entry));
    return true;
}

void TLoadContext::LeaveOut(const QString& What, const QString& Many) {
    for (TLeftOut& L : fLeftOut)
        if (L.One == What) {
            ++L.Count;
            return;
        }
    fLeftOut.push_back({What, Many.isEmpty() ? What + u's' : Many, 1});
}

QString TLoadContext::LeftOutText() const {
    QStringList Parts;
    for (const TLeftOut& L : fLeftOut)
        Parts << QStringLiteral("%1 %2").arg(L.Count).arg(L.Count == 1 ? L.One : L.Many);
    return Parts.join(QStringLiteral(", ")) + QStringLiteral(" left out");
}

void TLoadContext::LoadKind(const std::function<void()>& Body) {
    if (fFailed || Cancelled())
        return;
    const size_t At = fKept.size();
    try {
        Body();
    } catch (const std::exception& E) {
        if (!Cancelled())
            AddError(QString::fromUtf8(E.what()));
    }
    if (fFailed && !Cancelled()) {
        fKept.resize(At);
        fFailed = false;
    }
}

std::int64_t TLoadContext::SincePoint(const QString& Kind) {
    std::int64_t Point = 0;
    fUpdater.Work().RunOnUiThread([&] { Point = fUpdater.SincePoint(Name, Kind); });
    return Point;
}

void TLoadContext::AddKeptEntries() {
    if (fFailed || Cancelled())
        return;
    if (!fLeftOut.empty())
        AddNote(LeftOutText());
    if (fKept.empty() && fSince.empty())
        return;
    // Ownership moves into the hand-over; if the window refuses it, the entries are freed here.
    auto Shared = std::make_shared<std::vector<std::unique_ptr<TTradeData>>>(std::move(fKept));
    fKept.clear();
    TExchangeUpdater* Updater = &fUpdater;
    fUpdater.Work().RunOnUiThread([Updater, Shared, Exchange = Name, Income = fIncome, Since = fSince] {
        // While the ledger is being saved or loaded the entries wait, in order, for the gate to open.
        Updater->Ledger().WhenIdle([Updater, Shared, Exchange, Income, Since] {
            std::vector<std::int32_t> Added;
            AddLoadedEntries(Updater->Ledger(), Exchange, std::move(*Shared), &Added);
            TIncomeList Marks;
            for (const std::int32_t Id : Added)
                if (const auto Found = Income.find(Id); Found != Income.end())
                    Marks.emplace_back(Id, Found->second);
            Updater->TakeUpLoad(Exchange, Marks, Since);
        });
    });
}

bool TLoadContext::TradeExists(const QString& OrderId, TDateTime Date) {
    bool Exists = false;
    fUpdater.Work().RunOnUiThread([&] { Exists = ::TradeExists(fUpdater.Ledger(), OrderId, Name, Date); });
    return Exists;
}

std::optional<TTradeData> TLoadContext::HeldEntry(const QString& OrderId) {
    std::optional<TTradeData> Found;
    fUpdater.Work().RunOnUiThread([&] {
        fUpdater.Ledger().TradesList.ForEach([&](int, const TTradeData* T) {
            if (!Found && T->OrderId == OrderId && T->Exchange == Name)
                Found = *T;
        });
    });
    return Found;
}

QString TLoadContext::LastTradeOrderId(const QString& Pair) {
    QString Result;
    fUpdater.Work().RunOnUiThread([&] { Result = ::LastTradeOrderId(fUpdater.Ledger(), Name, Pair); });
    return Result;
}

std::optional<TJson> TLoadContext::Execute(TRESTConnection& C) {
    if (Cancelled())
        return std::nullopt;
    std::optional<TJson> Answer = C.Execute();
    if (!Answer && !C.IsCancelled())
        AddError(C.AnswerSummary());
    return Answer;
}

void TLoadContext::AddError(const QString& Message) {
    fFailed = true;
    if (fAskingBalances) {
        if (fBalanceProblem.isEmpty())
            fBalanceProblem = Message;
        return;
    }
    const QString Text = Name + QStringLiteral(": ") + Message;
    fUpdater.Work().RunOnUiThread([&] { fUpdater.Errors().Add(Text); });
}

void TLoadContext::AddNote(const QString& Note) {
    const QString Text = Name + QStringLiteral(": ") + Note;
    fUpdater.Work().RunOnUiThread([&] { fUpdater.AddNoteOnUiThread(Text); });
}

void TLoadContext::ReportJsonError(const TJson& Value) {
    if (fAskingBalances) {
        const QString Text = JsonErrorText(Value);
        AddError(Text.isEmpty() ? AnswerMessage(Value) : Text);
        return;
    }
    // An answer of another shape without an error text is said too: the load adds nothing.
    if (!fUpdater.Errors().ReportJsonError(Name, Value))
        AddError(QStringLiteral("Unexpected answer: ") + AnswerMessage(Value));
    fFailed = true;
}

void TLoadContext::AskBalances(const std::function<void(TLoadContext&)>& Ask) {
    if (fFailed || Cancelled())
        return;
    fAskingBalances = true;
    try {
        Ask(*this);
    } catch (const std::exception& E) {
        if (!Cancelled())
            AddError(QString::fromUtf8(E.what()));
    }
    fAskingBalances = false;
    fFailed = false;
    if (Cancelled())
        return;
    TExchangeBalances Balances;
    Balances.Exchange = Name;
    Balances.AtMs = QDateTime::currentMSecsSinceEpoch();
    Balances.Problem = fBalanceProblem;
    if (!fBalanceProblem.isEmpty())
        AddNote(
            QStringLiteral("the balances could not be asked (%1); they stay unknown").arg(fBalanceProblem));
    else
        for (const auto& [Symbol, Qty] : fBalances)
            if (std::fabs(Qty) >= BalanceDust)
                Balances.Coins[Symbol] = Qty;
    TExchangeUpdater* Updater = &fUpdater;
    fUpdater.Work().RunOnUiThread([Updater, Balances] { Updater->View().BalancesAsked(Balances); });
}

void TLoadContext::AddBalance(const QString& Symbol, TExtended Qty) {
    if (!Symbol.isEmpty())
        fBalances[Symbol] += Qty;
}

void TLoadContext::Log(const QString& Text) {
    fUpdater.Logger().Log(Text, false);
}

TCancelFlag TLoadContext::CancelFlag() const {
    return fCancel;
}

bool TLoadContext::Cancelled() const {
    return fCancel->load() || fUpdater.Work().IsClosing();
}

TExchangeUpdater::TExchangeUpdater(TLedger& Ledger, TBackgroundWork& Work, TLogger& Logger,
                                   TExchanges& Exchanges, TExchangeUpdateView& View)
    : fLedger(Ledger), fWork(Work), fLogger(Logger), fExchanges(Exchanges), fView(View) {}

void TExchangeUpdater::UpdateExchanges(bool OnlyModified) {
    StartUpdate(OnlyModified, true);
}

void TExchangeUpdater::RefreshExchanges() {
    StartUpdate(false, false);
}

void TExchangeUpdater::AskBalances() {
    StartUpdate(false, false, true);
}

void TExchangeUpdater::StartUpdate(bool OnlyModified, bool ClearModified, bool BalancesOnly) {
    if (fExchangeUpdateCount > 0) {
        fLogger.Log(QStringLiteral("Previous exchange update is still in progress!"), false);
        return;
    }
    fExchangeUpdateFrom = fLedger.TradesList.Count();
    fUpdateCancel = std::make_shared<std::atomic<bool>>(false);
    fWork.LinkCancelFlag(fUpdateCancel);
    fLoadsStarted = 0;
    fBalancesOnly = BalancesOnly;
    fErrors.Reset();
    fNotes.clear();
    fSince.reset();
    fHeldAtStart.clear();
    if (!SincePointFile.isEmpty()) {
        fSince = std::make_unique<TSincePoints>(SincePointFile);
        if (const QString Error = fSince->Load(fLedger.DatabaseId); !Error.isEmpty())
            fLogger.Log(Error + QStringLiteral("; movements are loaded from the beginning"), true);
    }
    if (!SecretsProblem.isEmpty())
        fErrors.Add(SecretsProblem);
    SetExchangeUpdateCount(0);
    if (!SecretsProblem.isEmpty())
        return;
    for (int I = 0; I < ExchangeCount; ++I) {
        TExchangeData& E = *fExchanges[I];
        if (!E.Enabled() || !E.HasInfo() || (OnlyModified && !E.Modified))
            continue;
        if (BalancesOnly) {
            if (BalanceAsker(I, E.API()))
                StartLoad(I, nullptr);
            continue;
        }
        if (ClearModified) {
            E.Modified = false;
            fView.ChangedSettingsTakenUp();
        }
        E.RefreshProc();
    }
    if (fExchangeUpdateCount > 0)
        fView.ExchangeUpdateProgress(fLoadsStarted - fExchangeUpdateCount, fLoadsStarted);
}

std::int64_t TExchangeUpdater::SincePoint(const QString& Exchange, const QString& Kind) {
    if (!fSince)
        return 0;
    // Entries deleted since: the movements are asked for again, and the ledger keeps each once.
    const auto Held = fHeldAtStart.try_emplace(Exchange, false);
    if (Held.second)
        Held.first->second = ExchangeTradeCount(fLedger, Exchange) > 0;
    if (!Held.first->second) {
        fSince->Forget(Exchange);
        return 0;
    }
    return fSince->Get(Exchange, Kind);
}

void TExchangeUpdater::TakeUpLoad(const QString& Exchange, const TIncomeList& Income,
                                  const std::map<QString, std::int64_t>& Since) {
    if (!Income.empty())
        fView.MarkIncome(Income);
    if (fSince)
        if (const QString Error = fSince->Set(Exchange, Since); !Error.isEmpty())
            fLogger.Log(Error, true);
}

void TExchangeUpdater::CancelUpdate() {
    if (!IsRunning())
        return;
    fUpdateCancel->store(true);
    fLogger.Log(QStringLiteral("Exchange update cancelled"), false);
}

void TExchangeUpdater::SetExchangeUpdateCount(int Value) {
    const bool Started = Value > fExchangeUpdateCount;
    fExchangeUpdateCount = Value;
    if (Started) {
        ++fLoadsStarted;
        if (Value == 1) // the first load of the update; not when the last but one ends
            fView.ExchangeUpdateBusy(true);
    } else if (Value > 0) {
        fView.ExchangeUpdateProgress(fLoadsStarted - Value, fLoadsStarted);
    } else {
        EndOfUpdate();
    }
}

void TExchangeUpdater::EndOfUpdate() {
    if (fErrors.Count() > 0)
        fLogger.Notify(NotificationError, QStringLiteral("Error"), fErrors.Texts());
    if (!fNotes.isEmpty()) {
        fLogger.Log(fNotes.join(u'\n'), false);
        fLogger.Notify(NotificationTrades, QStringLiteral("Exchange update"), fNotes.join(u'\n'));
    }
    const int Added = fLedger.TradesList.Count() - fExchangeUpdateFrom;
    if (Added > 0)
        fLogger.Notify(NotificationTrades, QStringLiteral("New Trades"),
                       QStringLiteral("%1 trades retreived").arg(Added));
    fLedger.Listener().HoldingsChanged();
    fLedger.Listener().EntriesChanged(TGridKind::All);
    try {
        fView.SaveLedger();
    } catch (const std::exception& E) {
        fLogger.Log(QString::fromUtf8(E.what()), true);
    }
    fView.ExchangeUpdateBusy(false);
}

void TExchangeUpdater::StartLoad(int Index, TLoadBody Body) {
    const TExchangeData& E = *fExchanges[Index];
    TExchangeCredentials Credentials{E.Pairs(),       E.APIKey(),      E.SecretKey(),
                                     E.ExtraField1(), E.ExtraField2(), E.Passphrase()};
    const TBalanceAsker Ask = BalanceAsker(Index, E.API());
    SetExchangeUpdateCount(fExchangeUpdateCount + 1);
    fLogger.Log((fBalancesOnly ? QStringLiteral("Asking %1 for the balances...")
                               : QStringLiteral("Getting trades from %1..."))
                    .arg(ExchangeInfos()[Index].Name),
                false);
    auto Context = std::make_shared<TLoadContext>(*this, Index, std::move(Credentials));
    fWork.Start([this, Context, Body = std::move(Body), Ask] {
        try {
            if (Body)
                Body(*Context);
        } catch (const std::exception& E) {
            // A transfer stopped by Cancel is no error of the exchange.
            if (!Context->Cancelled())
                Context->AddError(QString::fromUtf8(E.what()));
        } catch (...) {
            Context->AddError(QStringLiteral("Unknown error"));
        }
        Context->AddKeptEntries();
        // What the exchange says the account holds, once this load's entries are in the ledger.
        if (Ask)
            Context->AskBalances(Ask);
        // Counted down behind any entries still waiting for the ledger gate.
        fWork.RunOnUiThread(
            [this] { fLedger.WhenIdle([this] { SetExchangeUpdateCount(fExchangeUpdateCount - 1); }); });
    });
}

bool LeaveOutUnfinished(TLoadContext& Load, TSinceTracker& Next, const QString& Status, std::int64_t Ms,
                        const QString& What) {
    switch (MovementStateOf(Status)) {
    case TMovementState::Done:
        return false;
    case TMovementState::Pending:
        Next.Pending(Ms);
        Load.LeaveOut(QStringLiteral("pending ") + What);
        return true;
    case TMovementState::Failed:
        Load.LeaveOut(QStringLiteral("failed ") + What);
        return true;
    case TMovementState::Cancelled:
        Load.LeaveOut(QStringLiteral("cancelled ") + What);
        return true;
    }
    return true;
}

QStringList SplitPairItems(const QString& Pairs) {
    QStringList Items;
    const qsizetype N = Pairs.size();
    auto IsBlank = [&](qsizetype I) {
        return I < N && Pairs[I].unicode() >= 1 && Pairs[I].unicode() <= 0x20;
    };
    qsizetype P = 0;
    while (IsBlank(P))
        ++P;
    while (P < N) {
        QString Item;
        if (Pairs[P] == u'"') {
            ++P;
            while (P < N) {
                if (Pairs[P] == u'"') {
                    if (P + 1 < N && Pairs[P + 1] == u'"') {
                        Item += u'"';
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                Item += Pairs[P++];
            }
        } else {
            const qsizetype Start = P;
            while (P < N && Pairs[P].unicode() > 0x20 && Pairs[P] != u',')
                ++P;
            Item = Pairs.mid(Start, P - Start);
        }
        Items << Item;
        while (IsBlank(P))
            ++P;
        if (P < N && Pairs[P] == u',') {
            if (P + 1 == N)
                Items << QString();
            do
                ++P;
            while (IsBlank(P));
        }
    }
    for (QString& Item : Items)
        Item = RemoveChars(Item.trimmed(), QStringLiteral("/\\-_ "));
    return Items;
}
