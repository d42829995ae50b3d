#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning arc shown while background work runs.
class TBusyIndicator : public QWidget {
    Q_OBJECT
  public:
    explicit TBusyIndicator(QWidget* Parent = nullptr);
    void SetActive(bool Active);
    bool IsActive() const { return fTimer.isActive(); }
    QSize sizeHint() const override { return {20, 20}; }

  protected:
    void paintEvent(QPaintEvent* Event) override;

  private:
    QTimer fTimer;
    int fAngle = 0;
};
