#pragma once

#include "portfolio/ValueSeries.h"

#include <QChartView>
#include <QPointF>
#include <algorithm>

class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

// Height of the chart for a summary panel of this width (0.4 × width, at most 400), and of the top
// panel that holds it with its selectors and headlines.
inline int ChartHeightFor(int PanelWidth) {
    return std::min(static_cast<int>(PanelWidth * 0.4), 400);
}
inline int TopChartPanelHeightFor(int PanelWidth) {
    return ChartHeightFor(PanelWidth) + 68;
}

// The value-over-time chart: FIAT on the left axis, BTC on the right, a red crosshair that follows the
// mouse with the axis values at its height.
class THistoChart : public QChartView {
    Q_OBJECT
  public:
    explicit THistoChart(QWidget* Parent = nullptr);

    // Returns false (and changes nothing) when there are no FIAT values.
    bool SetSeries(const TGraphParams& Params, const TResAr& BTCValues, const TResAr& FIATValues, bool HasBTC,
                   const QDateTime& Now);
    void ClearSeries();
    // "dd.MM.yy HH:mm", the FIAT and the BTC value of the first point after the cursor; empty when none.
    QString CursorText(double X) const;
    // Texts of the axis values at a height: right axis (BTC) and left axis (FIAT).
    static QString RightAxisText(double Value);
    static QString LeftAxisText(double Value);

    QLineSeries* Series1 = nullptr; // FIAT, left axis
    QLineSeries* Series2 = nullptr; // BTC, right axis
    QDateTimeAxis* BottomAxis = nullptr;
    QValueAxis* LeftAxis = nullptr;
    QValueAxis* RightAxis = nullptr;
    bool DrawCrossHair = false;
    QPointF ChartMousePos;

  Q_SIGNALS:
    void CursorValueChanged(const QString& Text);

  protected:
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void drawForeground(QPainter* Painter, const QRectF& Rect) override;

  private:
    void FitAxis(QValueAxis* Axis, const QList<QPointF>& Points);
};
