// A notification area on the session bus, for the tests: a
// StatusNotifierWatcher with a host of its own (the name
// org.kde.StatusNotifierHost-PID). It prints "registered SERVICE" and
// "unregistered SERVICE" as items come and go, and takes commands on its
// standard input, one a line:
//   activate    clicks every registered item (Activate at 0,0)
//   drop-host   its host leaves the bus, while the watcher goes on saying
//               that one is registered (as a desktop's watcher may do once
//               its panel has gone)
//   quit        ends
// It prints "ready" once it holds the watcher's name.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace
{

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(QDBusConnection bus) : bus(bus)
    {
        gone.setConnection(bus);
        gone.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&gone, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString &name) {
                    gone.removeWatchedService(name);
                    if (registered.removeAll(name + "/StatusNotifierItem") > 0) {
                        say("unregistered " + name);
                        emit StatusNotifierItemUnregistered(name);
                    }
                });
    }
    QStringList items() const { return registered; }
    bool hostRegistered() const { return host; }
    int protocolVersion() const { return 0; }

    void activateAll()
    {
        for (const QString &item : std::as_const(registered)) {
            QDBusMessage click =
                QDBusMessage::createMethodCall(item.section('/', 0, 0), "/StatusNotifierItem",
                                               "org.kde.StatusNotifierItem", "Activate");
            click << 0 << 0;
            bus.asyncCall(click);
        }
    }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        const QString entry = service + "/StatusNotifierItem";
        if (registered.contains(entry))
            return;
        registered.append(entry);
        gone.addWatchedService(service);
        say("registered " + service);
        emit StatusNotifierItemRegistered(entry);
    }
    void RegisterStatusNotifierHost(const QString &)
    {
        host = true;
        emit StatusNotifierHostRegistered();
    }

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QDBusConnection bus;
    QDBusServiceWatcher gone;
    QStringList registered;
    bool host = false;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher(bus);
    if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService("org.kde.StatusNotifierWatcher")) {
        say("the watcher's name is taken, or there is no session bus");
        return 1;
    }
    const QString hostName =
        QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
    bus.registerService(hostName);
    watcher.RegisterStatusNotifierHost(hostName);
    say("ready");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[256];
        const ssize_t got = read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            app.quit();
            return;
        }
        const QStringList commands = QString::fromUtf8(line, got).split('\n', Qt::SkipEmptyParts);
        for (const QString &command : commands) {
            if (command == "activate")
                watcher.activateAll();
            else if (command == "drop-host")
                bus.unregisterService(hostName);
            else if (command == "quit")
                app.quit();
        }
    });
    return app.exec();
}

#include "statusnotifierhost.moc"
