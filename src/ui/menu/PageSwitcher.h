#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QAbstractButton;
class TPageButton;

// Shows one page at a time: the page of the button pressed, its button kept pressed and deaf to the
// mouse, the focus on the page's first control, so that typing after a change goes to that page.
class TPageSwitcher {
  public:
    static constexpr int PageCount = 8;
    TPageSwitcher(const std::array<TPageButton*, PageCount>& Buttons,
                  const std::array<QWidget*, PageCount>& Pages)
        : fButtons(Buttons), fPages(Pages) {}

    // Called with a page's index before it shows, and with the index of the page being left.
    std::function<void(int Index)> Showing;
    std::function<void(int Index)> Leaving;

    void Show(const QAbstractButton* Button);

  private:
    std::array<TPageButton*, PageCount> fButtons;
    std::array<QWidget*, PageCount> fPages;
};
