#pragma once

#include <QWidget>
#include <vector>

class QPropertyAnimation;

// The donation addresses under the pages: slides in from the left when shown, its pictures appearing
// when the slide ends; hidden again at once.
class TDonatePanel : public QWidget {
    Q_OBJECT
  public:
    explicit TDonatePanel(QWidget* Parent);
    // Shows (sliding in) or hides the panel.
    void Toggle();
    void SetImagesVisible(bool Visible);

  private:
    std::vector<QWidget*> fImages;
    QPropertyAnimation* fSlideRight = nullptr;
};
