#include "ui/widgets/MessageArea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TMessageArea::TMessageArea(QWidget* Parent) : QFrame(Parent) {
    setObjectName(QStringLiteral("MessageArea"));
    setFrameShape(QFrame::StyledPanel);
    auto* L = new QHBoxLayout(this);
    L->setContentsMargins(8, 4, 4, 4);
    TextLbl = new QLabel(this);
    TextLbl->setWordWrap(true);
    TextLbl->setTextFormat(Qt::PlainText);
    TextLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CloseBtn = new QToolButton(this);
    CloseBtn->setText(QStringLiteral("\u00d7"));
    CloseBtn->setToolTip(QStringLiteral("Close the message"));
    CloseBtn->setAutoRaise(true);
    L->addWidget(TextLbl, 1);
    L->addWidget(CloseBtn, 0, Qt::AlignTop);
    connect(CloseBtn, &QToolButton::clicked, this, [this] {
        TextLbl->clear();
        hide();
    });
    hide();
}

void TMessageArea::Show(const QString& Title, const QString& Body) {
    const QString Shown = TextLbl->text();
    QStringList Lines = Shown.isEmpty() ? QStringList() : Shown.split(u'\n');
    // One line for each line of the body (an update's errors come one exchange a line), the newest
    // first, a few at most: older ones are in the log.
    const QStringList New = Body.split(u'\n', Qt::SkipEmptyParts);
    for (auto It = New.rbegin(); It != New.rend(); ++It) {
        const QString Text = It->trimmed();
        const QString Line = Title.isEmpty() ? Text : Title + QStringLiteral(": ") + Text;
        if (!Text.isEmpty() && !Lines.contains(Line))
            Lines.prepend(Line);
    }
    while (Lines.size() > 6)
        Lines.removeLast();
    if (Lines.isEmpty())
        return;
    TextLbl->setText(Lines.join(u'\n'));
    show();
}
