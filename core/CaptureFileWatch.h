#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Tells when another program changed the capture file: wrote to it,
// appended to it, replaced it (a new file renamed over it, as editors and
// sync tools write), removed it or made it anew. It is told by the
// system's file events on the file and on its folder, never by looking
// again and again; the program's own writes, told to it, are never taken
// for another's. A folder that goes away (a stick pulled, a network folder
// unmounted) is waited for from the nearest folder above it that is still
// there. A sync tool's conflict copy of the file appearing beside it is
// heard as a change too.
class CaptureFileWatch : public QObject
{
    Q_OBJECT

public:
    // Events closer together than this are one change: a program writing
    // in several steps is heard once it is done. (Editors and sync tools
    // rename a whole new file over the old one, and >> appends in one
    // write: one event each.)
    static constexpr int SettleMs = 20;

    explicit CaptureFileWatch(QObject *parent = nullptr);

    // Watches the file at path (and its folder); nothing before.
    void watch(const QString &path);
    QString path() const { return filePath; }
    // The program has just written the file: as it is now, it is the
    // program's own.
    void noteOwnWrite();

    // The sync tools' conflict copies of the file in its folder, by path.
    QStringList conflictCopies() const;

    // What is known of a file on disk, enough to tell it was touched.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0; // its status (a rename over it, a new owner)
        quint64 inode = 0;
        bool operator==(const Stamp &other) const
        {
            return exists == other.exists && size == other.size && modifiedNs == other.modifiedNs &&
                   changedNs == other.changedNs && inode == other.inode;
        }
    };
    static Stamp stampOf(const QString &path);
    // The file as the program last left it (or last took another's change).
    Stamp own() const { return ownStamp; }
    // Takes the file as it is now for what the program knows of it.
    void noteSeen(const Stamp &stamp) { ownStamp = stamp; }

signals:
    // The file is no longer as the program left it (exists tells whether
    // it is there at all).
    void changedByAnother(bool exists);
    // The file's folder is there again after it was gone.
    void folderBack();

private:
    // An event: the watch follows the file and its folder, and the change
    // is looked at once events settle.
    void heard();
    void rewatch();
    void settled();
    // Watches the file's folder, or the nearest one above it while it is
    // gone; whether the folder is there.
    bool watchFolder();

    QFileSystemWatcher watcher;
    QTimer settle;
    QString filePath;
    Stamp ownStamp; // as the program last left it
    Stamp lastTold; // the last change told
    bool folderThere = true;
    QStringList copiesSeen;     // conflict copies beside the file at the last look
    bool folderChanged = false; // the folder's entries changed since
};
