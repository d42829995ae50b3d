#include "ui/desktop/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

void ShellOpen(const QString& Target) {
    const QUrl Url(Target);
    const bool HasScheme = Url.isValid() && Url.scheme().size() > 1; // "C:" is a drive, not a scheme
    QDesktopServices::openUrl(HasScheme ? Url : QUrl::fromLocalFile(Target));
}
