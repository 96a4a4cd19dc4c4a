#include "components/CoolTrayIcon/QtTrayShell.h"

#include <QMenu>

QtTrayShell::QtTrayShell()
{
    areaWasThere = AreaPresent();
    connect(&area, &NotificationArea::changed, this, &QtTrayShell::areaChanged);
}

bool QtTrayShell::AreaPresent() const
{
    switch (kind) {
    case Kind::StatusNotifier:
        return area.statusNotifierHost();
    case Kind::XEmbed:
        return area.xembedTray();
    case Kind::NotYet:
        break;
    }
    return area.present();
}

void QtTrayShell::makeIcon()
{
    // Qt asks the bus for a host as the first icon is made, and keeps the
    // answer: the same question, asked here first.
    kind = area.statusNotifierHost() ? Kind::StatusNotifier : Kind::XEmbed;
    icon = std::make_unique<QSystemTrayIcon>();
    connect(icon.get(), &QSystemTrayIcon::activated, this, &QtTrayShell::activated);
    SetMenu(menu);
}

void QtTrayShell::SetMenu(QMenu *newMenu)
{
    menu = newMenu;
    // Qt describes the menu on D-Bus for the host; in an XEmbed tray it
    // would open it itself on a right click, which the component does.
    if (icon && kind == Kind::StatusNotifier)
        icon->setContextMenu(newMenu);
}

void QtTrayShell::areaChanged()
{
    const bool there = AreaPresent();
    if (there == areaWasThere)
        return;
    areaWasThere = there;
    if (there) {
        if (TaskbarCreated)
            TaskbarCreated();
        return;
    }
    // The tray went away, and the entry with it. (A StatusNotifierItem stays
    // on the bus: Qt registers it again with the next watcher, and the
    // watcher hands it to the next host.)
    if (present && kind == Kind::XEmbed) {
        icon->hide();
        present = false;
    }
    if (TaskbarGone)
        TaskbarGone();
}

bool QtTrayShell::Shell_NotifyIcon(TrayMessage message, const TrayData &data)
{
    switch (message) {
    case TrayMessage::NIM_ADD:
        // Without an area there is nowhere to add it (yet).
        if (present || !AreaPresent())
            return false;
        if (!icon)
            makeIcon();
        icon->setIcon(data.hIcon);
        icon->setToolTip(data.szTip);
        icon->show();
        present = true;
        return true;
    case TrayMessage::NIM_MODIFY:
        if (!present)
            return false;
        icon->setIcon(data.hIcon);
        icon->setToolTip(data.szTip);
        return true;
    case TrayMessage::NIM_DELETE:
        if (!present)
            return false;
        icon->hide();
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
