#pragma once

#include "components/CoolTrayIcon/NotificationArea.h"
#include "components/CoolTrayIcon/TrayShell.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

// The system's notification area through QSystemTrayIcon: StatusNotifierItem
// where a host is on the session bus, else an XEmbed tray. Qt makes that
// choice once for the program, as the first icon is made; so the icon is
// made only once an area is there, and then lives in that kind of area.
// The icon's area coming is reported as TaskbarCreated, its going as
// TaskbarGone (the entry is gone with it).
//
// Activations reach the component as the mouse messages of a press and a
// release: a click as left down and up, a double click as left double click
// and up, the context request as right down and up, the middle button as
// middle down and up.
class QtTrayShell : public QObject, public TrayShell
{
    Q_OBJECT

public:
    QtTrayShell();
    bool Shell_NotifyIcon(TrayMessage message, const TrayData &data) override;
    void SetMenu(QMenu *menu) override;
    bool AreaPresent() const override;

private:
    enum class Kind { NotYet, StatusNotifier, XEmbed };

    void makeIcon();
    void areaChanged();
    void activated(QSystemTrayIcon::ActivationReason reason);

    NotificationArea area;
    std::unique_ptr<QSystemTrayIcon> icon;
    Kind kind = Kind::NotYet;
    bool present = false; // the icon is added
    bool areaWasThere = false;
    QPointer<QMenu> menu;
};
