#include "runtime/Logger.h"

#include "util/GeneralHelpers.h"
#include "util/LocaleFormats.h"
#include "util/TextParsing.h"

#include <QDir>

TLogger::TLogger(TBackgroundWork& Work, TNotificationCenter Center)
    : fWork(Work), fCenter(std::move(Center)) {}

TLogger::~TLogger() {
    CloseLog();
}

void TLogger::Log(const QString& S, bool IsError) {
    if (!IsError && !fEnabled.load())
        return;
    fWork.RunOnUiThread([&] {
        if (fWork.IsClosing())
            return;
        if (IsError)
            Notify(NotificationError, AppTitle, S);
        WriteLine(IsError ? QStringLiteral("ERROR: ") + S : S);
    });
}

void TLogger::WriteLine(const QString& S) {
    // A closed file (logging off) simply takes nothing; write errors are never reported.
    if (!fFile.isOpen())
        return;
    fFile.write((S + QStringLiteral("\r\n")).toUtf8());
    fFile.flush();
}

void TLogger::SetLogEnabled(bool Enabled, const QString& LogsFolder) {
    fEnabled.store(Enabled);
    if (!Enabled) {
        CloseLog();
        return;
    }
    CloseLog();
    const QString Stamp = SafeFileName(FormatDateTimeLocale(NowLocal(), false));
    if (!QDir().mkpath(LogsFolder)) {
        Notify(NotificationError, QStringLiteral("Error"),
               QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(LogsFolder)));
        return;
    }
    fFile.setFileName(QDir(LogsFolder).filePath(QStringLiteral("log_%1.txt").arg(Stamp)));
    if (!fFile.open(QIODevice::WriteOnly | QIODevice::Append))
        Notify(NotificationError, QStringLiteral("Error"),
               QStringLiteral("Cannot open %1: %2")
                   .arg(QDir::toNativeSeparators(fFile.fileName()), fFile.errorString()));
}

void TLogger::CloseLog() {
    if (fFile.isOpen())
        fFile.close();
}

void TLogger::Notify(const QString& Name, const QString& Title, const QString& Body) {
    if (!fCenter || Body.isEmpty())
        return;
    try {
        fCenter(Name.isEmpty() ? NotificationDefault : Name, Title.isEmpty() ? AppTitle : Title, Body);
    } catch (...) {
        // A notification that cannot be shown is not worth an error of its own.
    }
}
