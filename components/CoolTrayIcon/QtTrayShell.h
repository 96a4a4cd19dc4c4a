#pragma once

#include "components/CoolTrayIcon/TrayShell.h"

#include <QSystemTrayIcon>
#include <QTimer>

// The system's notification area through QSystemTrayIcon (StatusNotifierItem
// or XEmbed, as Qt finds). Its activations reach the component as the mouse
// messages of a press and a release: a click as left down and up, a double
// click as left double click and up, the context request as right down and
// up, the middle button as middle down and up. A new XEmbed tray is
// reported as TaskbarCreated: the entry it had is gone. (A StatusNotifierItem
// host that restarts gets the entry again from Qt.)
class QtTrayShell : public QObject, public TrayShell
{
    Q_OBJECT

public:
    QtTrayShell();
    bool Shell_NotifyIcon(TrayMessage message, const TrayData &data) override;
    void SetMenu(QMenu *menu) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void watchHost();

    QSystemTrayIcon icon;
    bool present = false;
    bool hostAvailable = false;
    bool statusNotifier = false; // the icon is a StatusNotifierItem
    QTimer hostWatch;
};
