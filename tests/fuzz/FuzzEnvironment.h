#pragma once

// What every fuzz target sets up once: a fixed time zone and locale, a data folder of its own, Qt's
// application object, and every service pointed at a closed loopback port.
#include "exchanges/RequestToolkit.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <time.h>

inline void InitFuzzEnvironment(int* argc, char*** argv) {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    static QTemporaryDir DataHome;
    qputenv("XDG_DATA_HOME", DataHome.path().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    static QCoreApplication App(*argc, *argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ServiceURLs() = TServiceURLs::AllAt(QStringLiteral("http://127.0.0.1:1"));
}

inline QString TempPath(const QString& Name) {
    static QTemporaryDir Dir;
    return Dir.filePath(Name);
}
