#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <unistd.h>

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
    delete server;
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
        QLocalServer::removeServer(path);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *connection = server->nextPendingConnection()) {
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            emit activationRequested();
        }
    });
    // Without a socket the program still runs; later starts end without
    // bringing it to the front.
    server->listen(path);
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
    // It may not listen yet: a start a moment after another.
    const QDeadlineTimer deadline(2000);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write("show\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}
