#include "ui/widgets/FocusedEdit.h"

#include <QApplication>
#include <QWidget>

void CommitFocusedEdit(QWidget* Area) {
    QWidget* Focused = QApplication::focusWidget();
    if (Focused && (!Area || Area->isAncestorOf(Focused)))
        Focused->clearFocus();
}
