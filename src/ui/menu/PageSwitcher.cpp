#include "ui/menu/PageSwitcher.h"

#include "ui/widgets/PageButton.h"

namespace {

// Typing after a page change goes to that page, never to a control the user left elsewhere.
void FocusFirstControl(QWidget* Panel) {
    QWidget* W = Panel->nextInFocusChain();
    for (int Guard = 0; W && W != Panel && Guard < 10000; ++Guard, W = W->nextInFocusChain())
        if (Panel->isAncestorOf(W) && W->isVisibleTo(Panel) && W->isEnabled() &&
            (W->focusPolicy() & Qt::TabFocus)) {
            W->setFocus(Qt::OtherFocusReason);
            return;
        }
    Panel->setFocus(Qt::OtherFocusReason);
}

} // namespace

void TPageSwitcher::Show(const QAbstractButton* Sender) {
    for (int I = 0; I < PageCount; ++I) {
        TPageButton* Button = fButtons[I];
        QWidget* Panel = fPages[I];
        if (Button == Sender) {
            if (Showing)
                Showing(I);
            Button->setChecked(true);
            // The current page's button does not respond.
            Button->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            Panel->show();
            FocusFirstControl(Panel);
        } else {
            if (Panel->isVisible() && Leaving)
                Leaving(I);
            Button->setChecked(false);
            Button->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            Panel->hide();
        }
    }
}
