#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    // The desktop matches the window to its menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.tallyvane.Tallyvane"));
    int Result = 0;
    {
        TDiziZeruMain Main;
        if (!Main.FormCreate()) {
            // A ledger of a newer format or one that cannot be read: end cleanly without showing the
            // window or touching the file.
            Main.FormDestroy();
            return 0;
        }
        Main.show();
        Result = App.exec();
    }
    return Result;
}
