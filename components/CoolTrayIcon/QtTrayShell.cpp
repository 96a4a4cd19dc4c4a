#include "QtTrayShell.h"

QtTrayShell::QtTrayShell()
{
    connect(&icon, &QSystemTrayIcon::activated, this, &QtTrayShell::activated);
    hostAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    hostWatch.setInterval(1000);
    connect(&hostWatch, &QTimer::timeout, this, &QtTrayShell::watchHost);
    hostWatch.start();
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
        Callback(WM_RBUTTONDOWN);
        Callback(WM_RBUTTONUP);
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
