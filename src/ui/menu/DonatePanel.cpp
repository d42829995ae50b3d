#include "ui/menu/DonatePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kDonateWidth = 340;
constexpr int kDonateHeight = 145;
} // namespace

TDonatePanel::TDonatePanel(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("DonatePanel"));
    setFixedHeight(kDonateHeight);
    setMaximumWidth(kDonateWidth);
    setMinimumWidth(0);
    auto* L = new QHBoxLayout(this);
    for (const QString& Coin : {QStringLiteral("BTC"), QStringLiteral("LTC"), QStringLiteral("ETH")}) {
        auto* Column = new QVBoxLayout();
        auto* Image = new QLabel(this);
        Image->setPixmap(style()->standardIcon(QStyle::SP_DialogHelpButton).pixmap(72, 72));
        Image->setAlignment(Qt::AlignCenter);
        auto* Caption = new QLabel(Coin, this);
        Caption->setAlignment(Qt::AlignCenter);
        Column->addWidget(Image);
        Column->addWidget(Caption);
        L->addLayout(Column);
        fImages.push_back(Image);
        fImages.push_back(Caption);
    }
    fSlideRight = new QPropertyAnimation(this, "maximumWidth", this);
    fSlideRight->setDuration(300);
    fSlideRight->setStartValue(0);
    fSlideRight->setEndValue(kDonateWidth);
    connect(fSlideRight, &QPropertyAnimation::finished, this, [this] { SetImagesVisible(true); });
    hide();
}

void TDonatePanel::Toggle() {
    if (!isVisible()) {
        setMaximumWidth(0);
        show();
        fSlideRight->start();
    } else {
        fSlideRight->stop();
        hide();
        SetImagesVisible(false);
    }
}

void TDonatePanel::SetImagesVisible(bool Visible) {
    for (QWidget* W : fImages)
        W->setVisible(Visible);
}
