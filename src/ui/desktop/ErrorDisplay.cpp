#include "ui/desktop/ErrorDisplay.h"

#include "util/GeneralHelpers.h"

#include <QMessageBox>

namespace {

// Texts of this program break lines with a lone CR, which labels do not honour.
QString ShownText(QString Text) {
    return Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

void ShowErrorMessage(QWidget* Parent, const QString& Text) {
    QMessageBox::critical(Parent, AppTitle, ShownText(Text));
}

bool AskErrorQuestion(QWidget* Parent, const QString& Text) {
    QMessageBox Box(QMessageBox::Critical, AppTitle, ShownText(Text), QMessageBox::Yes | QMessageBox::No,
                    Parent);
    Box.setDefaultButton(QMessageBox::Yes);
    return Box.exec() == QMessageBox::Yes;
}
