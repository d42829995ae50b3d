#include "ui/summary/CoinListPanel.h"

#include "market/ReferenceRates.h"

#include "portfolio/Summary.h"
#include "settings/SettingsSchema.h"
#include "util/NumberFormat.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kCardHeight = 46;
constexpr int kCoinRole = Qt::UserRole + 1;

const QStringList FiatCodes = {
    QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CNY"),
    QStringLiteral("JPY"), QStringLiteral("KRW"), QStringLiteral("RUB"), QStringLiteral("AUD"),
    QStringLiteral("BRL"), QStringLiteral("CAD"), QStringLiteral("CLP"), QStringLiteral("CZK"),
    QStringLiteral("DKK"), QStringLiteral("HKD"), QStringLiteral("HUF"), QStringLiteral("INR"),
    QStringLiteral("IDR"), QStringLiteral("ILS"), QStringLiteral("MYR"), QStringLiteral("MXN"),
    QStringLiteral("NZD"), QStringLiteral("NOK"), QStringLiteral("PKR"), QStringLiteral("PHP"),
    QStringLiteral("PLN"), QStringLiteral("SGD"), QStringLiteral("ZAR"), QStringLiteral("SEK"),
    QStringLiteral("CHF"), QStringLiteral("TWD"), QStringLiteral("THB"), QStringLiteral("TRY"),
    QStringLiteral("UAH")};

TCoinStatus* CardCoin(const QListWidgetItem* Item) {
    return Item ? static_cast<TCoinStatus*>(Item->data(kCoinRole).value<void*>()) : nullptr;
}

void StyleCard(QWidget* Card, bool Rising) {
    Card->setStyleSheet(QStringLiteral("#Card { background: %1; border-radius: 3px; margin: 1px; }")
                            .arg(Rising ? QStringLiteral("#009933") : QStringLiteral("#D14836")));
}
} // namespace

TCoinListPanel::TCoinListPanel(QWidget* Parent) : QWidget(Parent) {
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(4, 6, 4, 4);
    FIATCombo = new QComboBox(this);
    // Only currencies of the list: typing selects one, it never edits the text.
    FIATCombo->setEditable(false);
    FIATCombo->addItems(FiatCodes);
    // Currencies the public source can price only through market pairs are marked, and say why.
    for (int I = 0; I < FIATCombo->count(); ++I)
        if (const QString Note = TReferenceRates::FiatNote(FIATCombo->itemText(I)); !Note.isEmpty()) {
            FIATCombo->setItemData(I, Note, Qt::ToolTipRole);
            FIATCombo->setItemData(I, QColor(Qt::darkGray), Qt::ForegroundRole);
        }
    FIATCombo->setToolTip(QStringLiteral("FIAT currency"));
    L->addWidget(FIATCombo);
    auto* Selectors = new QHBoxLayout();
    CoinCurrencyCombo = new QComboBox(this);
    CoinCurrencyCombo->addItems({QStringLiteral("EUR"), QStringLiteral("BTC")});
    CoinTypeCombo = new QComboBox(this);
    CoinTypeCombo->addItems(
        {QStringLiteral("Change"), QStringLiteral("Value"), QStringLiteral("Total value")});
    Selectors->addWidget(CoinCurrencyCombo);
    Selectors->addWidget(CoinTypeCombo, 1);
    L->addLayout(Selectors);
    auto* Hide = new QHBoxLayout();
    HideSmallLbl = new QLabel(QStringLiteral("Hide small values"), this);
    HideSmallSwitch = new QCheckBox(this);
    Hide->addWidget(HideSmallLbl);
    Hide->addSpacing(6);
    Hide->addWidget(HideSmallSwitch);
    Hide->addStretch();
    L->addLayout(Hide);
    CoinList = new QListWidget(this);
    CoinList->setSpacing(1);
    CoinList->setFrameShape(QFrame::NoFrame);
    L->addWidget(CoinList, 1);

    connect(CoinCurrencyCombo, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT OptionsChanged(); });
    connect(CoinTypeCombo, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT OptionsChanged(); });
    connect(HideSmallSwitch, &QCheckBox::toggled, this, [this] { Q_EMIT OptionsChanged(); });
    connect(CoinList, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        if (const TCoinStatus* Coin = CardCoin(Item))
            Q_EMIT CoinClicked(Coin->Sym);
    });
}

void TCoinListPanel::AddCoinCard(TCoinStatus& S, const QString& FiatSymbol) {
    auto* Item = new QListWidgetItem(CoinList);
    Item->setData(kCoinRole, QVariant::fromValue(static_cast<void*>(&S)));
    Item->setSizeHint(QSize(0, kCardHeight));
    auto* Card = new QFrame();
    Card->setObjectName(QStringLiteral("Card"));
    auto* Row = new QHBoxLayout(Card);
    Row->setContentsMargins(8, 2, 8, 2);
    auto* Name = new QLabel(S.Sym + u'\n' + FormatNumber(8, false, S.Qty), Card);
    Name->setStyleSheet(QStringLiteral("color: white;"));
    if (S.Qty < 0) {
        // More left than ever came: shown, and marked, never hidden as a small value.
        Name->setText(S.Sym + QStringLiteral(" \u26A0\n") + FormatNumber(8, false, S.Qty));
        Name->setToolTip(
            QStringLiteral("Below 0: more sold or withdrawn than bought or deposited; earlier history "
                           "is missing"));
        Name->setAccessibleName(S.Sym + QStringLiteral(" below 0: earlier history is missing"));
    }
    QFont Bold = Name->font();
    Bold.setBold(true);
    Name->setFont(Bold);
    auto* Figure = new QLabel(
        CoinFigureText(S, CoinCurrencyCombo->currentIndex(), CoinTypeCombo->currentIndex(), FiatSymbol),
        Card);
    Figure->setObjectName(QStringLiteral("Figure"));
    Figure->setFixedWidth(74);
    Figure->setWordWrap(false);
    Figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Figure->setStyleSheet(
        QStringLiteral("color: #0000FF; background: white; border-radius: 3px; padding: 1px;"));
    auto* Mark = new QToolButton(Card);
    Mark->setObjectName(QStringLiteral("BalanceMark"));
    Mark->setText(QStringLiteral("\u26A0"));
    Mark->setAutoRaise(true);
    Mark->setStyleSheet(QStringLiteral("color: #FFD700; font-weight: bold;"));
    const QString Sym = S.Sym;
    connect(Mark, &QToolButton::clicked, this, [this, Sym] { Q_EMIT BalanceMarkClicked(Sym); });
    ShowMark(Mark, Sym);
    Row->addWidget(Name, 1);
    Row->addWidget(Mark);
    Row->addWidget(Figure);
    StyleCard(Card, CoinIsRising(S, CoinCurrencyCombo->currentIndex()));
    CoinList->setItemWidget(Item, Card);
}

void TCoinListPanel::ShowCards(std::vector<TCoinStatus*> Coins, const QString& FiatSymbol) {
    // The coin worth most in FIAT first; cards carry widgets, so they are made in order, not moved.
    std::stable_sort(Coins.begin(), Coins.end(),
                     [](const TCoinStatus* A, const TCoinStatus* B) { return CoinListCompare(*A, *B) < 0; });
    CoinList->clear();
    for (TCoinStatus* C : Coins)
        AddCoinCard(*C, FiatSymbol);
}

void TCoinListPanel::RebuildCoinList(const TFundsList& Funds, const QString& FiatSymbol) {
    std::vector<TCoinStatus*> Coins;
    for (const auto& Coin : Funds)
        if (CoinCardShown(*Coin, HideSmallSwitch->isChecked()))
            Coins.push_back(Coin.get());
    ShowCards(std::move(Coins), FiatSymbol);
}

void TCoinListPanel::RefreshCoinList(const QString& FiatSymbol) {
    std::vector<TCoinStatus*> Coins;
    for (int I = 0; I < CoinList->count(); ++I)
        if (TCoinStatus* C = CardCoin(CoinList->item(I));
            C && CoinCardShown(*C, HideSmallSwitch->isChecked()))
            Coins.push_back(C);
    ShowCards(std::move(Coins), FiatSymbol);
}

void TCoinListPanel::ShowMark(QToolButton* Mark, const QString& Sym) const {
    const auto Found = fMarks.find(Sym);
    Mark->setVisible(Found != fMarks.end());
    if (Found == fMarks.end())
        return;
    const QString Text = QStringLiteral("The ledger's %1 differs from what %2 says: see Balances")
                             .arg(Sym, Found->second.join(QStringLiteral(", ")));
    Mark->setToolTip(Text);
    Mark->setAccessibleName(Text);
}

void TCoinListPanel::SetBalanceMarks(std::map<QString, QStringList> Differing) {
    fMarks = std::move(Differing);
    for (int I = 0; I < CoinList->count(); ++I)
        if (const TCoinStatus* C = CardCoin(CoinList->item(I)))
            if (QToolButton* Mark = CardMark(I))
                ShowMark(Mark, C->Sym);
}

QToolButton* TCoinListPanel::CardMark(int Row) const {
    const QWidget* Card = CoinList->itemWidget(CoinList->item(Row));
    return Card ? Card->findChild<QToolButton*>(QStringLiteral("BalanceMark")) : nullptr;
}

int TCoinListPanel::CardCount() const {
    return CoinList->count();
}

QString TCoinListPanel::CardSymbol(int Row) const {
    const TCoinStatus* C = CardCoin(CoinList->item(Row));
    return C ? C->Sym : QString();
}

QString TCoinListPanel::CardFigure(int Row) const {
    const QWidget* Card = CoinList->itemWidget(CoinList->item(Row));
    const auto* Figure = Card ? Card->findChild<QLabel*>(QStringLiteral("Figure")) : nullptr;
    return Figure ? Figure->text() : QString();
}

bool TCoinListPanel::CardRising(int Row) const {
    const TCoinStatus* C = CardCoin(CoinList->item(Row));
    return C && CoinIsRising(*C, CoinCurrencyCombo->currentIndex());
}

void TCoinListPanel::SelectFiat(const QString& Code) {
    // A currency stored by an earlier version may be missing from the list: it is kept, not replaced.
    if (!Code.isEmpty() && FIATCombo->findText(Code) < 0)
        FIATCombo->addItem(Code);
    FIATCombo->setCurrentText(Code);
}

void TCoinListPanel::ApplySettings(const TSettings& S) {
    CoinCurrencyCombo->setCurrentIndex(S.CoinValueSym);
    CoinTypeCombo->setCurrentIndex(S.CoinValueMode);
    HideSmallSwitch->setChecked(S.HideSmallValues);
}

void TCoinListPanel::StoreSettings(TSettings& S) const {
    S.CoinValueSym = CoinCurrencyCombo->currentIndex();
    S.CoinValueMode = CoinTypeCombo->currentIndex();
    S.HideSmallValues = HideSmallSwitch->isChecked();
}
