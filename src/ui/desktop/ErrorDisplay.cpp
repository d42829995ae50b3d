#include "ui/desktop/ErrorDisplay.h"

#include "util/GeneralHelpers.h"

#include <QMessageBox>

void ShowErrorMessage(QWidget* Parent, const QString& Text) {
    QString Shown = Text;
    // Texts of this program break lines with a lone CR, which labels do not honour.
    Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox::critical(Parent, AppTitle, Shown);
}
