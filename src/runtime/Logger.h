#pragma once

#include "runtime/BackgroundWork.h"

#include <QFile>
#include <QString>
#include <functional>

inline const QString NotificationDefault = QStringLiteral("TVNNotification");
inline const QString NotificationError = QStringLiteral("TVNNotificationError");
inline const QString NotificationTrades = QStringLiteral("TVNNotificationTrades");

// Presents one desktop notification (name, title, body). Empty when the platform has no service.
using TNotificationCenter =
    std::function<void(const QString& Name, const QString& Title, const QString& Body)>;

// The log file and desktop notifications.
class TLogger {
  public:
    TLogger(TBackgroundWork& Work, TNotificationCenter Center);
    ~TLogger();

    // Any thread. Errors always notify; lines reach the file only while logging is on.
    void Log(const QString& S, bool IsError = false);
    // The "Enable logging" switch: on opens a new file named after the current local date and time
    // in LogsFolder. A failure is notified; the switch keeps its new state.
    void SetLogEnabled(bool Enabled, const QString& LogsFolder);
    bool LogEnabled() const { return fEnabled.load(); }
    QString LogFileName() const { return fFile.fileName(); }
    void CloseLog();

    void Notify(const QString& Name, const QString& Title, const QString& Body);
    void SetNotificationCenter(TNotificationCenter Center) { fCenter = std::move(Center); }
    bool HasNotificationCenter() const { return static_cast<bool>(fCenter); }

  private:
    void WriteLine(const QString& S);

    TBackgroundWork& fWork;
    TNotificationCenter fCenter;
    std::atomic<bool> fEnabled{false};
    QFile fFile;
};
