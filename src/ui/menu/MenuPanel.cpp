#include "ui/menu/MenuPanel.h"

#include "ui/widgets/BusyIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    TPageButton* About = PageButtons[6];
    About->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    About->setToolButtonStyle(Qt::ToolButtonIconOnly);
    About->setToolTip(QStringLiteral("About"));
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
