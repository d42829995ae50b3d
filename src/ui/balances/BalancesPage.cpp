#include "ui/balances/BalancesPage.h"

#include "util/LocaleFormats.h"
#include "util/NumberFormat.h"

#include <QBrush>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QColor DifferColor(0xB0, 0x00, 0x20);

QString FiguresTime(std::int64_t Ms) {
    return Ms > 0 ? FormatDateTimeLocale(DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(Ms)), false)
                  : QString();
}

} // namespace

TBalancesPage::TBalancesPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("BalancesPage"));
    auto* L = new QVBoxLayout(this);
    auto* Intro =
        new QLabel(QStringLiteral("What each exchange says the account holds, beside what the ledger "
                                  "holds there. The exchanges are asked at the end of each load; "
                                  "the ledger is never changed here."),
                   this);
    Intro->setWordWrap(true);
    L->addWidget(Intro);
    AskBtn = new QPushButton(QStringLiteral("Ask the exchanges now"), this);
    AskBtn->setToolTip(QStringLiteral("Asks the enabled exchanges for their balances, loading no entries"));
    connect(AskBtn, &QPushButton::clicked, this, &TBalancesPage::AskClicked);
    L->addWidget(AskBtn, 0, Qt::AlignLeft);
    EmptyLbl = new QLabel(QStringLiteral("No exchange's balances are known yet: they are asked at the end of "
                                         "each load from the exchanges, or with the button above."),
                          this);
    EmptyLbl->setWordWrap(true);
    L->addWidget(EmptyLbl);
    MissingLbl = new QLabel(this);
    MissingLbl->setWordWrap(true);
    MissingLbl->setStyleSheet(QStringLiteral("color: #B00020;"));
    MissingLbl->hide();
    L->addWidget(MissingLbl);
    Table = new QTreeWidget(this);
    Table->setColumnCount(4);
    Table->setHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("Ledger"), QStringLiteral("Exchange"),
                            QStringLiteral("Difference")});
    Table->setAccessibleName(QStringLiteral("Balances of the exchanges beside the ledger"));
    Table->setRootIsDecorated(false);
    Table->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    L->addWidget(Table, 1);
    Table->hide();
}

void TBalancesPage::Show(const TBalanceCheck& Check) {
    Table->clear();
    EmptyLbl->setVisible(Check.Exchanges.empty());
    Table->setVisible(!Check.Exchanges.empty());
    MissingLbl->setText(Check.MissingHistory.join(u'\n'));
    MissingLbl->setVisible(!Check.MissingHistory.isEmpty());
    const QString Below = QStringLiteral("Below 0: more sold or withdrawn than bought or deposited; earlier "
                                         "history is missing.");
    for (const TBalanceSummary& E : Check.Exchanges) {
        auto* Head = new QTreeWidgetItem(Table);
        const QString Time = FiguresTime(E.AtMs);
        Head->setText(0,
                      E.Text() + (Time.isEmpty() ? QString() : QStringLiteral(" (figures of %1)").arg(Time)));
        Head->setFirstColumnSpanned(true);
        QFont Bold = Head->font(0);
        Bold.setBold(true);
        Head->setFont(0, Bold);
        if (E.Differ > 0 || !E.Problem.isEmpty())
            Head->setForeground(0, DifferColor);
        for (const TBalanceRow& R : Check.Rows) {
            if (R.Exchange != E.Exchange)
                continue;
            auto* Item = new QTreeWidgetItem(Table);
            Item->setText(0, R.Symbol);
            Item->setText(1, FormatNumber(8, false, R.Ledger));
            Item->setText(2, FormatNumber(8, false, R.Reported));
            Item->setText(3, R.Agree ? QString() : FormatNumber(8, true, R.Difference()));
            for (int C = 1; C < 4; ++C)
                Item->setTextAlignment(C, Qt::AlignRight | Qt::AlignVCenter);
            const QString Meaning = BalanceDifferenceText(R, E.FirstEntry);
            for (int C = 0; C < 4; ++C)
                Item->setToolTip(C, Meaning);
            if (!R.Agree)
                for (int C = 0; C < 4; ++C)
                    Item->setForeground(C, DifferColor);
            if (R.Ledger < -BalanceDust) {
                Item->setForeground(1, DifferColor);
                Item->setToolTip(1, Below);
            }
        }
    }
}
