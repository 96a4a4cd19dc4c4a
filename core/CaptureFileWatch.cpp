#include "core/CaptureFileWatch.h"

#include <QFileInfo>

#include <sys/stat.h>

CaptureFileWatch::CaptureFileWatch(QObject *parent) : QObject(parent)
{
    settle.setSingleShot(true);
    settle.setInterval(SettleMs);
    connect(&settle, &QTimer::timeout, this, &CaptureFileWatch::settled);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &CaptureFileWatch::heard);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &CaptureFileWatch::heard);
}

void CaptureFileWatch::watch(const QString &path)
{
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    filePath = QFileInfo(path).absoluteFilePath();
    watcher.addPath(QFileInfo(filePath).absolutePath());
    heard();
    settle.stop();
    own = stampOf(filePath);
}

void CaptureFileWatch::noteOwnWrite()
{
    own = stampOf(filePath);
    heard();
}

CaptureFileWatch::Stamp CaptureFileWatch::stampOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const auto ns = [](const timespec &time) {
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return {true, qint64(status.st_size), ns(status.st_mtim), ns(status.st_ctim),
            quint64(status.st_ino)};
}

void CaptureFileWatch::heard()
{
    // A file replaced or removed is no longer watched: the one now at the
    // path is, once there is one.
    if (!filePath.isEmpty() && !watcher.files().contains(filePath) && QFileInfo::exists(filePath))
        watcher.addPath(filePath);
    if (sender())
        settle.start();
}

void CaptureFileWatch::settled()
{
    const Stamp now = stampOf(filePath);
    if (now == own)
        return;
    own = now;
    emit changedByAnother(now.exists);
}
