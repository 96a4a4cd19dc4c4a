#pragma once

#include <QObject>
#include <QTimer>

// Whether a notification area is there to hold the program's icon: an
// XEmbed tray on the X display (its selection's owner, looked at every
// second), or a StatusNotifierItem watcher on the session bus with a host
// registered (told by the bus). Says when that changes. On a window system
// other than X11 and Wayland it cannot tell, and answers that there is one.
class NotificationArea : public QObject
{
    Q_OBJECT

public:
    explicit NotificationArea(QObject *parent = nullptr);

    bool present() const { return unknown || xembedTray || statusNotifierHost; }

signals:
    void presentChanged(bool present);

private slots:
    void askTheWatcher();

private:
    void update(bool xembed, bool statusNotifier);

    bool unknown = false;
    bool xembedTray = false;
    bool statusNotifierHost = false;
    QTimer trayWatch;
};
