#include "platform/NotificationArea.h"

#include "platform/XcbDisplay.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>

namespace
{

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Whether the XEmbed tray's selection of the display's screen has an owner.
bool xembedTrayOnDisplay()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    // The screen that DISPLAY names (":0.1"), the first by default.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const int screen = dot > display.lastIndexOf(':') ? display.mid(dot + 1).toInt() : 0;
    const xcb_atom_t selection =
        internAtom(connection, ("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)).constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace

NotificationArea::NotificationArea(QObject *parent) : QObject(parent)
{
    const QString platform = QGuiApplication::platformName();
    unknown = platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"));
    if (unknown)
        return;
    xembedTray = xembedTrayOnDisplay();
    if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        trayWatch.setInterval(1000);
        connect(&trayWatch, &QTimer::timeout, this,
                [this] { update(xembedTrayOnDisplay(), statusNotifierHost); });
        trayWatch.start();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The watcher coming and going, and hosts registering with it.
    auto *service =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(service, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &NotificationArea::askTheWatcher);
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                    QLatin1String(signal), this, SLOT(askTheWatcher()));
    askTheWatcher();
}

void NotificationArea::askTheWatcher()
{
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                           QDBusConnection::sessionBus());
    update(xembedTray,
           watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool());
}

void NotificationArea::update(bool xembed, bool statusNotifier)
{
    const bool was = present();
    xembedTray = xembed;
    statusNotifierHost = statusNotifier;
    if (present() != was)
        emit presentChanged(present());
}
