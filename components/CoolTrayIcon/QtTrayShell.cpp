#include "components/CoolTrayIcon/QtTrayShell.h"

#include <QDBusConnection>
#include <QDBusInterface>

namespace
{

// Whether Qt shows the icon through a StatusNotifierItem host on D-Bus
// rather than in an XEmbed tray: it does when, as the icon is made, the
// session bus has a StatusNotifierWatcher with a host registered.
bool statusNotifierHostOnBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

QtTrayShell::QtTrayShell()
{
    connect(&icon, &QSystemTrayIcon::activated, this, &QtTrayShell::activated);
    hostAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    hostWatch.setInterval(1000);
    connect(&hostWatch, &QTimer::timeout, this, &QtTrayShell::watchHost);
    // An XEmbed tray is watched by asking every second, which costs a look
    // at the X server. Through StatusNotifierItem, asking opens a new
    // session bus connection each time, and Qt itself registers the icon
    // again with a host that restarts: no watch then.
    statusNotifier = statusNotifierHostOnBus();
    if (!statusNotifier)
        hostWatch.start();
}

void QtTrayShell::SetMenu(QMenu *menu)
{
    // Qt describes the menu on D-Bus for the host; in an XEmbed tray it
    // would open it itself on a right click, which the component does.
    if (statusNotifier)
        icon.setContextMenu(menu);
}

bool QtTrayShell::Shell_NotifyIcon(TrayMessage message, const TrayData &data)
{
    switch (message) {
    case TrayMessage::NIM_ADD:
        if (present)
            return false;
        icon.setIcon(data.hIcon);
        icon.setToolTip(data.szTip);
        icon.show();
        present = true;
        return true;
    case TrayMessage::NIM_MODIFY:
        if (!present)
            return false;
        icon.setIcon(data.hIcon);
        icon.setToolTip(data.szTip);
        return true;
    case TrayMessage::NIM_DELETE:
        if (!present)
            return false;
        icon.hide();
        present = false;
        return true;
    }
    return false;
}

void QtTrayShell::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (!Callback)
        return;
    using namespace TrayMouse;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        Callback(WM_LBUTTONDOWN);
        Callback(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::DoubleClick:
        Callback(WM_LBUTTONDBLCLK);
        Callback(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::Context:
        // The menu runs a loop of its own: it opens once what asked for it
        // has been answered. A StatusNotifierItem host's D-Bus call waits
        // for its reply meanwhile, and would give up while the menu shows.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (Callback) {
                    Callback(WM_RBUTTONDOWN);
                    Callback(WM_RBUTTONUP);
                }
            },
            Qt::QueuedConnection);
        break;
    case QSystemTrayIcon::MiddleClick:
        Callback(WM_MBUTTONDOWN);
        Callback(WM_MBUTTONUP);
        break;
    default:
        break;
    }
}

void QtTrayShell::watchHost()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (hostAvailable && !available && present) {
        // The host went away, and the entry with it.
        icon.hide();
        present = false;
    }
    if (!hostAvailable && available && TaskbarCreated)
        TaskbarCreated();
    hostAvailable = available;
}
