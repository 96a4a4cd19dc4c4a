// Gives a headless GNOME session (mutter) a keyboard: a seat without one has
// no keyboard focus, and Wayland programs that copy need it. Opens a remote
// desktop session on mutter's D-Bus interface, presses and releases one key
// (Shift) so that the seat has a keyboard, prints "ready" and keeps the
// session open until ended.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    // mutter takes its name on the bus a moment after its Wayland socket
    // appears.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QDeadlineTimer deadline(15000);
    while (bus && !bus->isServiceRegistered(service) && !deadline.hasExpired())
        QThread::msleep(100);
    QDBusInterface desktop(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service,
                           QDBusConnection::sessionBus());
    const QDBusReply<QDBusObjectPath> created = desktop.call(QStringLiteral("CreateSession"));
    if (!created.isValid()) {
        std::fprintf(stderr, "remotekeyboard: %s\n", qPrintable(created.error().message()));
        return 1;
    }
    QDBusInterface session(service, created.value().path(), service + QStringLiteral(".Session"),
                           QDBusConnection::sessionBus());
    for (const QDBusMessage &reply :
         {session.call(QStringLiteral("Start")),
          session.call(QStringLiteral("NotifyKeyboardKeycode"), 42u, true),
          session.call(QStringLiteral("NotifyKeyboardKeycode"), 42u, false)}) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            std::fprintf(stderr, "remotekeyboard: %s\n", qPrintable(reply.errorMessage()));
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
