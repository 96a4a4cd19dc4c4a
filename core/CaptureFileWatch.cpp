#include "core/CaptureFileWatch.h"

#include "core/RecordMerge.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

CaptureFileWatch::CaptureFileWatch(QObject *parent) : QObject(parent)
{
    settle.setSingleShot(true);
    settle.setInterval(SettleMs);
    connect(&settle, &QTimer::timeout, this, &CaptureFileWatch::settled);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &CaptureFileWatch::heard);
    // Only a change to the folder's entries can bring a conflict copy: the
    // folder is listed only then (the program's own appends change the
    // file alone).
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        folderChanged = true;
        heard();
    });
}

void CaptureFileWatch::watch(const QString &path)
{
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    filePath = QFileInfo(path).absoluteFilePath();
    // The first look tells of no folder coming back.
    folderThere = true;
    rewatch();
    settle.stop();
    folderChanged = false;
    ownStamp = lastTold = stampOf(filePath);
    copiesSeen = conflictCopies();
}

void CaptureFileWatch::noteOwnWrite()
{
    const Stamp was = std::exchange(ownStamp, stampOf(filePath));
    // An append leaves the watched file where it is; a new file (written
    // whole and renamed over the old one, or the first) is watched anew.
    if (ownStamp.inode != was.inode || ownStamp.exists != was.exists)
        rewatch();
}

QStringList CaptureFileWatch::conflictCopies() const
{
    const QFileInfo file(filePath);
    const QDir folder = file.absoluteDir();
    QStringList copies;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        if (isConflictCopy(name, file.fileName()))
            copies.append(folder.filePath(name));
    return copies;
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

bool CaptureFileWatch::watchFolder()
{
    // From the file's folder up to the first that exists.
    QString folder = QFileInfo(filePath).absolutePath();
    const QString own = folder;
    while (!QFileInfo(folder).isDir() && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    const QStringList watched = watcher.directories();
    if (!watched.contains(folder)) {
        if (!watched.isEmpty())
            watcher.removePaths(watched);
        watcher.addPath(folder);
    }
    return folder == own;
}

void CaptureFileWatch::heard()
{
    rewatch();
    settle.start();
}

void CaptureFileWatch::rewatch()
{
    // A file replaced or removed is no longer watched: the one now at the
    // path is, once there is one. A folder that went or came back moves the
    // watch.
    if (filePath.isEmpty())
        return;
    const bool wasThere = std::exchange(folderThere, watchFolder());
    if (!watcher.files().contains(filePath) && QFileInfo::exists(filePath))
        watcher.addPath(filePath);
    if (folderThere && !wasThere)
        emit folderBack();
}

void CaptureFileWatch::settled()
{
    const Stamp now = stampOf(filePath);
    bool newCopy = false;
    if (std::exchange(folderChanged, false)) {
        const QStringList copies = conflictCopies();
        newCopy = std::any_of(copies.begin(), copies.end(),
                              [this](const QString &copy) { return !copiesSeen.contains(copy); });
        copiesSeen = copies;
    }
    // Told once per change: the program takes it in its own time (noteSeen).
    if ((now == ownStamp || now == lastTold) && !newCopy)
        return;
    lastTold = now;
    emit changedByAnother(now.exists);
}
