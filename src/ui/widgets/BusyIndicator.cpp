#include "ui/widgets/BusyIndicator.h"

#include <QPainter>

TBusyIndicator::TBusyIndicator(QWidget* Parent) : QWidget(Parent) {
    fTimer.setInterval(50);
    connect(&fTimer, &QTimer::timeout, this, [this] {
        fAngle = (fAngle + 30) % 360;
        update();
    });
    setFixedSize(sizeHint());
    hide();
}

void TBusyIndicator::SetActive(bool Active) {
    if (Active) {
        fTimer.start();
        show();
    } else {
        fTimer.stop();
        hide();
    }
}

void TBusyIndicator::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(palette().color(QPalette::Highlight), 2.5));
    P.drawArc(rect().adjusted(3, 3, -3, -3), -fAngle * 16, 270 * 16);
}
