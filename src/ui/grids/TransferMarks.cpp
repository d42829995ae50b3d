#include "ui/grids/TransferMarks.h"

#include "ui/desktop/ErrorDisplay.h"
#include "ui/grids/LedgerGrid.h"
#include "util/LocaleFormats.h"
#include "util/NumberFormat.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TTransferMarks::TTransferMarks(TLedger& Ledger, TLedgerGrid* Deposits, TLedgerGrid* Withdrawals,
                               QObject* Parent)
    : QObject(Parent), fLedger(Ledger), fGrids{Deposits, Withdrawals} {
    for (TLedgerGrid* Grid : fGrids)
        Attach(Grid);
}

TTransferMarks::~TTransferMarks() = default;

void TTransferMarks::Attach(TLedgerGrid* Grid) {
    Grid->Model().SetTransferText([this](const TTradeData& Entry) { return TextOf(Entry); });
    Grid->setColumnWidth(Grid->Model().TransferColumn(), 200);
    // An edit, a deletion or a refill may change what pairs.
    TLedgerGridModel* Model = &Grid->Model();
    connect(Model, &QAbstractItemModel::modelReset, this, [this] { Invalidate(); });
    connect(Model, &QAbstractItemModel::rowsRemoved, this, [this] { Invalidate(); });
    connect(Model, &QAbstractItemModel::dataChanged, this, [this, Model](const QModelIndex& From) {
        if (From.column() != Model->TransferColumn())
            Invalidate();
    });
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            GuardedSlot<const QPoint&>(Grid, [this, Grid](const QPoint& Pos) {
                const int Row = Grid->rowAt(Pos.y());
                const TTradeData* Entry = Row >= 0 ? Grid->Model().EntryAt(Row) : nullptr;
                if (!Entry)
                    return;
                const std::unique_ptr<QMenu> Menu = MenuFor(*Entry, Grid);
                Menu->exec(Grid->viewport()->mapToGlobal(Pos));
            }));
}

void TTransferMarks::Load(const QString& FileName) {
    fBook = std::make_unique<TTransferBook>(FileName);
    const QString Error = fBook->Load(fLedger.DatabaseId);
    if (!Error.isEmpty())
        Q_EMIT Message(Error + QStringLiteral("; transfers are paired by the automatic rule only"));
    Invalidate();
}

TTransferChoices TTransferMarks::Choices() const {
    return fBook ? fBook->Choices() : TTransferChoices{};
}

void TTransferMarks::Invalidate() {
    fValid = false;
    fMarks.clear();
    for (TLedgerGrid* Grid : fGrids)
        Grid->Model().RepaintTransfers();
}

namespace {

// "to Kraken, 01/03/2019 12:00:00" / "from Binance, …": where the coins went or came from, and when.
QString MarkText(const TTradeData& Other, bool ToOther, bool Manual) {
    QString Text = QStringLiteral("%1 %2, %3")
                       .arg(ToOther ? QStringLiteral("to") : QStringLiteral("from"),
                            Other.Exchange.isEmpty() ? QStringLiteral("(no exchange)") : Other.Exchange,
                            FormatDateTimeLocale(Other.Date, true));
    if (Manual)
        Text += QStringLiteral(" (by hand)");
    return Text;
}

} // namespace

QString TTransferMarks::TextOf(const TTradeData& Entry) {
    if (!fValid) {
        const TTradeList& List = fLedger.TradesList;
        for (const TTransfer& T : FindTransfers(List, Choices()).Pairs) {
            const TTradeData* W = List[T.Withdrawal];
            const TTradeData* D = List[T.Deposit];
            fMarks[W] = MarkText(*D, true, T.Manual);
            fMarks[D] = MarkText(*W, false, T.Manual);
        }
        fValid = true;
    }
    const auto It = fMarks.find(&Entry);
    return It == fMarks.end() ? QString() : It->second;
}

std::unique_ptr<QMenu> TTransferMarks::MenuFor(const TTradeData& Entry, QWidget* Parent) {
    auto Menu = std::make_unique<QMenu>(Parent);
    const QString Pair =
        Entry.IsWithdrawal ? QStringLiteral("Pair with deposit…") : QStringLiteral("Pair with withdrawal…");
    const TTradeData* Target = &Entry;
    Menu->addAction(Pair, this, GuardedSlot(Parent, [this, Target, Parent] { PairByHand(*Target, Parent); }));
    Menu->addAction(QStringLiteral("Not a transfer"), this,
                    GuardedSlot(Parent, [this, Target] { MarkNotTransfer(*Target); }));
    return Menu;
}

void TTransferMarks::PairByHand(const TTradeData& Entry, QWidget* Parent) {
    const TTradeList& List = fLedger.TradesList;
    const int Index = FindTradeIndex(fLedger, &Entry);
    const std::vector<int> Candidates = TransferCandidates(List, Index);
    QDialog Dialog(Parent);
    Dialog.setObjectName(QStringLiteral("TransferPairDialog"));
    Dialog.setWindowTitle(Entry.IsWithdrawal ? QStringLiteral("Pair with deposit")
                                             : QStringLiteral("Pair with withdrawal"));
    auto* Layout = new QVBoxLayout(&Dialog);
    auto* Caption = new QLabel(&Dialog);
    auto* Choice = new QListWidget(&Dialog);
    for (const int C : Candidates) {
        const TTradeData& E = *List[C];
        Choice->addItem(
            QStringLiteral("%1  %2 %3  %4")
                .arg(FormatDateTimeLocale(E.Date, true), FormatFixed(E.Qty, 8), E.SymbolLeft, E.Exchange));
    }
    Caption->setText(
        Candidates.empty()
            ? QStringLiteral("No %1 of %2 could be the other side of this one.")
                  .arg(Entry.IsWithdrawal ? QStringLiteral("deposit") : QStringLiteral("withdrawal"),
                       Entry.SymbolLeft)
            : QStringLiteral("%1 of %2, nearest first:")
                  .arg(Entry.IsWithdrawal ? QStringLiteral("Deposits") : QStringLiteral("Withdrawals"),
                       Entry.SymbolLeft));
    if (!Candidates.empty())
        Choice->setCurrentRow(0);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!Candidates.empty());
    connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    connect(Choice, &QListWidget::itemDoubleClicked, &Dialog, &QDialog::accept);
    Layout->addWidget(Caption);
    Layout->addWidget(Choice);
    Layout->addWidget(Buttons);
    if (Dialog.exec() != QDialog::Accepted || Choice->currentRow() < 0 || !fBook)
        return;
    const TTradeData& Other = *List[Candidates[static_cast<size_t>(Choice->currentRow())]];
    const TTradeData& W = Entry.IsWithdrawal ? Entry : Other;
    const TTradeData& D = Entry.IsWithdrawal ? Other : Entry;
    Changed(fBook->Pair(List, W.ID, D.ID));
}

void TTransferMarks::MarkNotTransfer(const TTradeData& Entry) {
    if (fBook)
        Changed(fBook->MarkNotTransfer(fLedger.TradesList, Entry.ID));
}

void TTransferMarks::Changed(const QString& SaveError) {
    if (!SaveError.isEmpty())
        Q_EMIT Message(QStringLiteral("The transfer choice holds for now but could not be saved: ") +
                       SaveError);
    Invalidate();
}
