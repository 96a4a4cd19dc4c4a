#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSet>
#include <functional>

// Which notification areas are there to hold an icon: an XEmbed tray on the
// X display (its selection's owner, told by XFixes as it changes), and a
// StatusNotifierItem host on the session bus (told by the bus: the watcher
// coming and going, its signals, the hosts' own names). Nothing is asked
// again on a timer. On a window system other than X11 and Wayland it cannot
// tell, and answers that there is one of each.
class NotificationArea : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit NotificationArea(QObject *parent = nullptr);
    ~NotificationArea() override;

    bool xembedTray() const { return unknown || xembed; }
    // A watcher that says a host registered, while that host is still on
    // the bus: a watcher may go on saying so after its host has gone. A
    // watcher that hosts the icons itself (GNOME Shell's) has no host name
    // of its own and is taken at its word.
    bool statusNotifierHost() const
    {
        return unknown || (hostRegistered && (!hostNames.isEmpty() || !hostNameSeen));
    }
    bool present() const { return xembedTray() || statusNotifierHost(); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // Either answer changed.
    void changed();

private slots:
    void askTheWatcher();
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void watchTheTraySelection();
    void watchTheBus();
    void update(const std::function<void()> &change);

    bool unknown = false;
    // X11: the tray's selection, and the event number of XFixes' notices.
    quint32 traySelection = 0;
    quint8 fixesNotice = 0;
    bool xembed = false;
    // D-Bus: what the watcher last said, which hosts have a name on the bus,
    // whether any had since this watcher came.
    bool hostRegistered = false;
    QSet<QString> hostNames;
    bool hostNameSeen = false;
    quint64 asked = 0; // questions sent to the watcher; only the last answer counts
};
