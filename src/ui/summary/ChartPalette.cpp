#include "ui/summary/ChartPalette.h"

#include <QAbstractAxis>
#include <QChart>
#include <QLegend>
#include <QPen>

void FollowPalette(QChart& Chart, const QPalette& Palette) {
    const QColor Base = Palette.color(QPalette::Base);
    const QColor Text = Palette.color(QPalette::Text);
    Chart.setBackgroundBrush(Base);
    Chart.setBackgroundPen(QPen(Base));
    Chart.legend()->setLabelColor(Text);
    for (QAbstractAxis* Axis : Chart.axes()) {
        Axis->setLinePenColor(Palette.color(QPalette::Mid));
        // An axis coloured after its series keeps that colour: it says which line it measures.
        if (Axis->alignment() == Qt::AlignBottom)
            Axis->setLabelsColor(Text);
    }
}
