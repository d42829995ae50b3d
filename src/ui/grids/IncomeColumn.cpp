#include "ui/grids/IncomeColumn.h"

#include "ui/grids/LedgerGrid.h"

const QStringList& TIncomeColumn::KindTexts() {
    // In the order of TIncomeKind: a kind's text is at its value.
    static const QStringList Texts{QStringLiteral("Deposit"),     QStringLiteral("Staking"),
                                   QStringLiteral("Interest"),    QStringLiteral("Mining"),
                                   QStringLiteral("Airdrop"),     QStringLiteral("Referral"),
                                   QStringLiteral("Other reward")};
    return Texts;
}

TIncomeColumn::TIncomeColumn(TLedger& Ledger, TLedgerGrid* Deposits, QObject* Parent)
    : QObject(Parent), fLedger(Ledger), fGrid(Deposits) {
    Deposits->Model().SetKindColumn(
        [this](const TTradeData& Entry) {
            return KindTexts()[static_cast<int>(fBook ? fBook->KindOf(Entry.ID) : TIncomeKind::None)];
        },
        [this](const TTradeData& Entry, const QString& Text) { Choose(Entry, Text); });
    Deposits->SetChoiceColumn(Deposits->Model().KindColumn(), KindTexts());
}

TIncomeColumn::~TIncomeColumn() = default;

void TIncomeColumn::Load(const QString& FileName) {
    fBook = std::make_unique<TIncomeBook>(FileName);
    const QString Error = fBook->Load(fLedger.DatabaseId);
    if (!Error.isEmpty())
        Q_EMIT Message(Error + QStringLiteral("; no deposit counts as income"));
}

TIncomeMarks TIncomeColumn::Marks() const {
    return fBook ? fBook->Marks() : TIncomeMarks{};
}

void TIncomeColumn::Mark(const TIncomeList& Marks) {
    if (!fBook)
        return;
    const QString Error = fBook->Mark(fLedger.TradesList, Marks);
    if (!Error.isEmpty())
        Q_EMIT Message(Error);
    fGrid->viewport()->update();
    Q_EMIT MarksChanged();
}

void TIncomeColumn::Choose(const TTradeData& Entry, const QString& Text) {
    const auto At = KindTexts().indexOf(Text);
    if (!fBook || At < 0)
        return;
    const QString Error = fBook->Mark(fLedger.TradesList, Entry.ID, static_cast<TIncomeKind>(At));
    if (!Error.isEmpty())
        Q_EMIT Message(Error);
    Q_EMIT MarksChanged();
}
