#pragma once

#include <QToolButton>

// A page button: pressed on mouse-down and kept pressed by the window, never toggled by a click.
class TPageButton : public QToolButton {
    Q_OBJECT
  public:
    using QToolButton::QToolButton;

  protected:
    void nextCheckState() override {}
};
