#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QStatusBar;

// "what, n of N" with a Cancel button in the window's status area, for the time of one piece of work.
class TWorkProgress {
  public:
    explicit TWorkProgress(QStatusBar* Bar);
    ~TWorkProgress();
    TWorkProgress(const TWorkProgress&) = delete;
    TWorkProgress& operator=(const TWorkProgress&) = delete;

    void Show(const QString& Text);
    bool Cancelled() const { return fCancelled; }

  private:
    QLabel* fLabel;
    QPushButton* fCancel;
    bool fCancelled = false;
};
