#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The socket's address; false when the path does not fit in one.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent)
{
    // The user's runtime folder: the toolkit makes sure it is the user's
    // own, readable by nobody else, or gives none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QFileInfo info(runtime);
    if (runtime.isEmpty() || !info.isDir() || info.ownerId() != ::getuid() ||
        (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)))
        return;
    const QByteArray key = QDir(folder).canonicalPath().toUtf8();
    path = runtime + QStringLiteral("/grabnote-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: a start that finds the folder free
    // finds no socket of ours either.
    if (server >= 0) {
        delete listening;
        ::close(server);
        ::unlink(QFile::encodeName(path).constData());
    }
}

bool SingleInstance::claim()
{
    if (path.isEmpty())
        return true;
    lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // A lock left by a program that did not end cleanly is taken over.
    if (!lock->tryLock(0)) {
        lock.reset();
        return false;
    }
    // The folder is ours: a socket left there by an earlier run of ours is
    // stale. Only the user's own is ever removed.
    const QFileInfo socket(path);
    if (socket.exists() && socket.ownerId() == ::getuid())
        ::unlink(QFile::encodeName(path).constData());
    // Without a socket the program still runs; later starts end without
    // bringing it to the front.
    sockaddr_un address;
    if (!socketAddress(path, address))
        return true;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return true;
    // Only the user may connect (the folder already lets nobody else in).
    const bool bound =
        ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (!bound || ::chmod(address.sun_path, 0600) != 0 || ::listen(listener, 8) != 0) {
        if (bound)
            ::unlink(address.sun_path);
        ::close(listener);
        return true;
    }
    server = listener;
    listening = new QSocketNotifier(server, QSocketNotifier::Read, this);
    connect(listening, &QSocketNotifier::activated, this, [this] {
        // Each connection is a start that asks for the window; what it
        // sends does not matter.
        int connection;
        while ((connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            ::close(connection);
            emit activationRequested();
        }
    });
    return true;
}

bool SingleInstance::activateRunning()
{
    if (path.isEmpty())
        return false;
    // Only a living program holds the folder's lock.
    qint64 holder = 0;
    QString host, application;
    if (!QLockFile(path + QStringLiteral(".lock")).getLockInfo(&holder, &host, &application) ||
        ::kill(pid_t(holder), 0) != 0)
        return false;
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    // It may not listen yet: a start a moment after another.
    const QDeadlineTimer deadline(2000);
    while (true) {
        // Not blocking: a program that does not accept fills its queue,
        // and the start gives up at the deadline instead of waiting on it.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0)
            return false;
        const bool connected =
            ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (connected)
            ::send(socket, "show\n", 5, MSG_NOSIGNAL);
        ::close(socket);
        if (connected)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}
