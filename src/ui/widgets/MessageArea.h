#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

// A message above the pages: what went wrong in work the user started (an exchange update, a price
// look-up, the keyring), in the service's own words, until the user closes it. Shown whether or not
// the desktop has a notification service.
class TMessageArea : public QFrame {
    Q_OBJECT
  public:
    explicit TMessageArea(QWidget* Parent = nullptr);
    // Title in bold, then Body; a message of the same text is not repeated.
    void Show(const QString& Title, const QString& Body);

    QLabel* TextLbl = nullptr;
    QToolButton* CloseBtn = nullptr;
};
