#include "ui/summary/HistoChart.h"

#include "util/NumberFormat.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

THistoChart::THistoChart(QWidget* Parent) : QChartView(Parent) {
    auto* C = new QChart();
    C->legend()->hide();
    C->setMargins(QMargins(4, 4, 4, 4));
    C->setBackgroundRoundness(0);
    // Straight segments between the days: a smoothed curve overshoots the values it passes through.
    Series1 = new QLineSeries(C);
    Series2 = new QLineSeries(C);
    Series1->setPen(QPen(QColor(0x64, 0x95, 0xED), 2)); // cornflower blue, like its headline
    Series2->setPen(QPen(QColor(0xD2, 0x69, 0x1E), 2)); // chocolate
    C->addSeries(Series1);
    C->addSeries(Series2);
    BottomAxis = new QDateTimeAxis(C);
    LeftAxis = new QValueAxis(C);
    RightAxis = new QValueAxis(C);
    for (QAbstractAxis* A : std::initializer_list<QAbstractAxis*>{BottomAxis, LeftAxis, RightAxis})
        A->setGridLineVisible(false);
    LeftAxis->setLabelsColor(QColor(0x64, 0x95, 0xED));
    RightAxis->setLabelsColor(QColor(0xD2, 0x69, 0x1E));
    C->addAxis(BottomAxis, Qt::AlignBottom);
    C->addAxis(LeftAxis, Qt::AlignLeft);
    C->addAxis(RightAxis, Qt::AlignRight);
    Series1->attachAxis(BottomAxis);
    Series1->attachAxis(LeftAxis);
    Series2->attachAxis(BottomAxis);
    Series2->attachAxis(RightAxis);
    // The view made a default chart of its own; taking ours releases it without deleting it.
    std::unique_ptr<QChart> DefaultChart(chart());
    setChart(C);
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    ClearSeries();
}

void THistoChart::ClearSeries() {
    Series1->clear();
    Series2->clear();
    // Axes without points would show the epoch's date: an empty chart shows nothing but its "no data".
    for (QAbstractAxis* A : std::initializer_list<QAbstractAxis*>{BottomAxis, LeftAxis, RightAxis})
        A->setVisible(false);
}

void THistoChart::FitAxis(QValueAxis* Axis, const QList<QPointF>& Points) {
    if (Points.isEmpty())
        return;
    double Low = std::numeric_limits<double>::max(), High = std::numeric_limits<double>::lowest();
    for (const QPointF& P : Points) {
        Low = std::min(Low, P.y());
        High = std::max(High, P.y());
    }
    const double Pad = High > Low ? (High - Low) * 0.05 : std::max(std::abs(High) * 0.05, 1e-8);
    Axis->setRange(Low - Pad, High + Pad);
}

bool THistoChart::SetSeries(const TGraphParams& Params, const TResAr& BTCValues, const TResAr& FIATValues,
                            bool HasBTC, const QDateTime& Now) {
    const qsizetype N = static_cast<qsizetype>(FIATValues.size());
    if (N == 0)
        return false;
    const qint64 StepMs = static_cast<qint64>(std::llround(Params.Aggr * Params.IncVal * 86400000.0));
    const QDateTime Max = Now;
    const QDateTime Min = Max.addMSecs(-(N - 1) * StepMs);
    BottomAxis->setRange(Min, Max);
    BottomAxis->setFormat(Params.Fmt);
    const qsizetype M = static_cast<qsizetype>(BTCValues.size());
    const qsizetype Offset = N - M;
    QList<QPointF> Fiat, Btc;
    Fiat.reserve(N);
    // Points that could not be valued (no price that day) are left out, not drawn at 0.
    for (qsizetype I = 0; I < N; ++I) {
        const double X = static_cast<double>(Min.toMSecsSinceEpoch() + I * StepMs);
        if (const double V = static_cast<double>(FIATValues[static_cast<size_t>(I)]); std::isfinite(V))
            Fiat.append({X, V});
        if (HasBTC && I >= Offset)
            if (const double V = static_cast<double>(BTCValues[static_cast<size_t>(I - Offset)]);
                std::isfinite(V))
                Btc.append({X, V});
    }
    // One replace per series: the chart redraws once.
    Series1->replace(Fiat);
    Series2->replace(Btc);
    FitAxis(LeftAxis, Fiat);
    FitAxis(RightAxis, Btc);
    BottomAxis->setVisible(true);
    LeftAxis->setVisible(true);
    RightAxis->setVisible(HasBTC);
    return true;
}

QString THistoChart::RightAxisText(double Value) {
    return Value < 0.001 ? FormatSatoshi(Value) + QStringLiteral(" sat") : FormatFixed(Value, 4);
}

QString THistoChart::LeftAxisText(double Value) {
    return Value >= 100 ? FormatFixed(Value, 0) : FormatFixed(Value, 2);
}

QString THistoChart::CursorText(double X) const {
    const auto Points = Series1->points();
    const auto It = std::find_if(Points.begin(), Points.end(), [X](const QPointF& P) { return P.x() > X; });
    if (It == Points.end())
        return {};
    const auto BtcPoints = Series2->points();
    QString Text =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(X)).toString(QStringLiteral("dd.MM.yy HH:mm")) +
        u'\n' + FormatFixed(It->y(), 2) + u' ' + FIATCurrency();
    // The BTC point of the same moment; without one the BTC part is left out rather than read from
    // elsewhere (points without a price are missing from either series).
    const auto Btc =
        std::find_if(BtcPoints.begin(), BtcPoints.end(), [&](const QPointF& P) { return P.x() == It->x(); });
    if (Btc != BtcPoints.end())
        Text += u'\n' + FormatFixed(Btc->y(), 8) + QStringLiteral(" BTC");
    return Text;
}

void THistoChart::mouseMoveEvent(QMouseEvent* Event) {
    QChartView::mouseMoveEvent(Event);
    const QRectF Area = chart()->plotArea();
    QPointF P = Event->position();
    P.setX(std::clamp(P.x(), Area.left(), Area.right()));
    P.setY(std::min(P.y(), Area.bottom()));
    DrawCrossHair = true;
    if (P == ChartMousePos)
        return;
    ChartMousePos = P;
    if (!Series1->points().isEmpty()) {
        const double X = chart()->mapToValue(P, Series1).x();
        const QString Text = CursorText(X);
        if (!Text.isEmpty())
            Q_EMIT CursorValueChanged(Text);
    }
    viewport()->update();
}

void THistoChart::leaveEvent(QEvent* Event) {
    QChartView::leaveEvent(Event);
    DrawCrossHair = false;
    Q_EMIT CursorValueChanged(QString());
    viewport()->update();
}

void THistoChart::drawForeground(QPainter* Painter, const QRectF& Rect) {
    QChartView::drawForeground(Painter, Rect);
    if (!DrawCrossHair || Series1->points().isEmpty())
        return;
    const QPointF P = mapToScene(ChartMousePos.toPoint());
    const QRectF Area = chart()->plotArea();
    Painter->save();
    Painter->setPen(QPen(Qt::red, 2));
    Painter->drawLine(QPointF(5, P.y()), QPointF(Rect.width() - 5, P.y()));
    Painter->drawLine(QPointF(P.x(), 5), QPointF(P.x(), Rect.height() - 5));
    const double Left = chart()->mapToValue(P, Series1).y();
    Painter->drawText(QRectF(0, P.y() - 14, Area.left() - 5, 12), Qt::AlignRight | Qt::AlignVCenter,
                      LeftAxisText(Left));
    if (RightAxis->isVisible() && !Series2->points().isEmpty()) {
        const double Right = chart()->mapToValue(P, Series2).y();
        Painter->drawText(QRectF(Area.right() + 5, P.y() - 14, Rect.width() - Area.right() - 5, 12),
                          Qt::AlignLeft | Qt::AlignVCenter, RightAxisText(Right));
    }
    Painter->restore();
}
