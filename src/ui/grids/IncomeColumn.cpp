#include "ui/grids/IncomeColumn.h"

#include "ui/grids/LedgerGrid.h"

namespace {

const TIncomeKind Kinds[] = {TIncomeKind::None,   TIncomeKind::Staking, TIncomeKind::Interest,
                             TIncomeKind::Mining, TIncomeKind::Airdrop, TIncomeKind::Referral,
                             TIncomeKind::Other};

} // namespace

QStringList TIncomeColumn::KindTexts() {
    return {QStringLiteral("Deposit"),     QStringLiteral("Staking"), QStringLiteral("Interest"),
            QStringLiteral("Mining"),      QStringLiteral("Airdrop"), QStringLiteral("Referral"),
            QStringLiteral("Other reward")};
}

TIncomeColumn::TIncomeColumn(TLedger& Ledger, TLedgerGrid* Deposits, QObject* Parent)
    : QObject(Parent), fLedger(Ledger), fGrid(Deposits) {
    Deposits->Model().SetKindColumn(
        [this](const TTradeData& Entry) {
            const TIncomeKind Kind = fBook ? fBook->KindOf(Entry.ID) : TIncomeKind::None;
            for (size_t I = 0; I < std::size(Kinds); ++I)
                if (Kinds[I] == Kind)
                    return KindTexts()[static_cast<qsizetype>(I)];
            return KindTexts().first();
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
    const QString Error = fBook->Mark(fLedger.TradesList, Entry.ID, Kinds[At]);
    if (!Error.isEmpty())
        Q_EMIT Message(Error);
    Q_EMIT MarksChanged();
}
