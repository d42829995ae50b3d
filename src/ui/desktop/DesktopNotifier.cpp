#include "ui/desktop/DesktopNotifier.h"

#include "util/GeneralHelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

TNotificationCenter CreateDesktopNotifier() {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return {};
    return [](const QString& Name, const QString& Title, const QString& Body) {
        QDBusMessage Call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        QVariantMap Hints;
        Hints.insert(QStringLiteral("category"), Name);
        Call << AppTitle << 0u << QString() << Title << Body << QStringList() << Hints << -1;
        // Asynchronous: a missing service must not hold up the caller.
        QDBusConnection::sessionBus().asyncCall(Call);
    };
}
