// Every test program starts here: a fixed time zone and locale, and a temporary data folder, so that
// results do not depend on the machine the tests run on.
#include "exchanges/RequestToolkit.h"
#include "net/RESTConnection.h"

#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <time.h>

#ifdef TALLYVANE_TEST_WIDGETS
#include <QApplication>
using TTestApp = QApplication;
#else
#include <QCoreApplication>
using TTestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir DataHome;
    qputenv("XDG_DATA_HOME", DataHome.path().toUtf8());
    // No session bus: notifications are dropped instead of reaching the developer's desktop, and no
    // secret reaches the developer's keyring. The keyring test brings a bus and a keyring of its own.
    if (qEnvironmentVariableIsEmpty("TALLYVANE_TEST_KEYRING"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    // Nothing in a test reaches the internet: every service points at a closed loopback port unless a
    // test points it at its own fake.
    ServiceURLs() = TServiceURLs::AllAt(QStringLiteral("http://127.0.0.1:1"));
    // A fake that answers "come back later" is asked again at once: the waits themselves are
    // recorded and checked by the tests of the connection (TRecordedWaits).
    SetRequestWait([](int, const std::atomic<bool>*) {});
    TTestApp App(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
