#include "ui/menu/MenuPanel.h"

#include "ui/widgets/BusyIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

TMenuPanel::TMenuPanel(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("MenuPanel"));
    setFixedWidth(Width);
    auto* L = new QVBoxLayout(this);
    FIATLbl = new QLabel(this);
    BTCLbl = new QLabel(this);
    QFont Big = FIATLbl->font();
    Big.setPointSizeF(Big.pointSizeF() * 1.4);
    Big.setBold(true);
    FIATLbl->setFont(Big);
    // "43507.50 € (2 coins without a price)" is longer than the column: it wraps, never cut.
    for (QLabel* Total : {FIATLbl, BTCLbl})
        Total->setWordWrap(true);
    L->addWidget(FIATLbl);
    L->addWidget(BTCLbl);
    L->addSpacing(12);

    const QString Captions[] = {QStringLiteral("Summary"),
                                QStringLiteral("Deposits"),
                                QStringLiteral("Withdrawals"),
                                QStringLiteral("Trades"),
                                QStringLiteral("Report"),
                                QStringLiteral("Settings"),
                                QString(),
                                QStringLiteral("Balances")};
    for (size_t I = 0; I < PageButtons.size(); ++I) {
        auto* B = new TPageButton(this);
        B->setText(Captions[I]);
        B->setCheckable(true);
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        B->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        B->setMinimumHeight(36);
        // Pages switch on mouse-down, not on click.
        connect(B, &QAbstractButton::pressed, this, [this, B] { Q_EMIT PagePressed(B); });
        PageButtons[I] = B;
    }
    // Ctrl+1 … Ctrl+8 in the order the buttons are shown, About last; told in each button's tooltip.
    const size_t ShownOrder[] = {0, 1, 2, 3, 4, 7, 5, 6};
    for (size_t Key = 0; Key < PageButtons.size(); ++Key) {
        TPageButton* B = PageButtons[ShownOrder[Key]];
        const QKeySequence Shortcut(QStringLiteral("Ctrl+%1").arg(Key + 1));
        B->setProperty("PageShortcut", Shortcut);
        B->setToolTip(QStringLiteral("%1 (%2)").arg(
            Captions[ShownOrder[Key]].isEmpty() ? QStringLiteral("About") : Captions[ShownOrder[Key]],
            Shortcut.toString(QKeySequence::NativeText)));
        B->setAccessibleName(Captions[ShownOrder[Key]].isEmpty() ? QStringLiteral("About")
                                                                 : Captions[ShownOrder[Key]]);
        auto* Press = new QShortcut(Shortcut, this);
        Press->setContext(Qt::WindowShortcut);
        connect(Press, &QShortcut::activated, this, [this, B] { Q_EMIT PagePressed(B); });
        ShortcutOrder[Key] = B;
    }
    // Ctrl+Tab and Ctrl+Shift+Tab: the next and the previous page, in the order shown.
    auto* Next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    auto* Previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    for (QShortcut* S : {Next, Previous})
        S->setContext(Qt::WindowShortcut);
    const auto Step = [this](int By) {
        const int N = static_cast<int>(ShortcutOrder.size());
        int At = 0;
        for (int I = 0; I < N; ++I)
            if (ShortcutOrder[I]->isChecked())
                At = I;
        Q_EMIT PagePressed(ShortcutOrder[(At + By + N) % N]);
    };
    connect(Next, &QShortcut::activated, this, [Step] { Step(1); });
    connect(Previous, &QShortcut::activated, this, [Step] { Step(-1); });
    TPageButton* About = PageButtons[6];
    About->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    About->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const size_t I : {0, 1, 2, 3, 4, 7, 5})
        L->addWidget(PageButtons[I]);

    auto* Busy = new QHBoxLayout();
    FundsAnim = new TBusyIndicator(this);
    FundsAnim->setToolTip(QStringLiteral("Updating prices"));
    TradesAnim = new TBusyIndicator(this);
    TradesAnim->setToolTip(QStringLiteral("Loading from exchanges"));
    Busy->addWidget(FundsAnim);
    Busy->addWidget(TradesAnim);
    Busy->addStretch();
    L->addLayout(Busy);
    L->addStretch();

    auto* Bottom = new QHBoxLayout();
    Bottom->addWidget(About);
    DonateBtn = new QPushButton(QStringLiteral("Donate"), this);
    connect(DonateBtn, &QPushButton::clicked, this, &TMenuPanel::DonateClicked);
    Bottom->addWidget(DonateBtn, 1);
    L->addLayout(Bottom);
}
