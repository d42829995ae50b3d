#pragma once

#include <QString>
#include <functional>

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
    // Called once when Cancel is clicked, for work that does not ask Cancelled() itself.
    std::function<void()> OnCancel;

  private:
    QLabel* fLabel;
    QPushButton* fCancel;
    bool fCancelled = false;
};
