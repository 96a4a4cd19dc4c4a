#include "core/CaptureFileStore.h"

#include "core/TextEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

LoadedText CaptureFileStore::load(const QString &path)
{
    beginLoad(path);
    LoadedText file = readTextFile(path);
    endLoad(file.status, file.asWritten);
    return file;
}

void CaptureFileStore::beginLoad(const QString &path)
{
    filePath = path;
    pending.clear();
    pendingStart.clear();
    inStep = false;
    // Nothing is written while the file is read; a change made to it by
    // another program meanwhile is seen at the next save.
    held = true;
    recordDiskState();
}

void CaptureFileStore::endLoad(LoadedText::Status status, bool asWritten)
{
    held = status == LoadedText::Unreadable || status == LoadedText::TooLarge;
    if (status == LoadedText::Missing) {
        if (createPrivateFile(filePath))
            noteWritten();
        return;
    }
    // A file in another encoding or with other line ends is rewritten whole
    // at the first save.
    inStep = status == LoadedText::Loaded && asWritten;
}

void CaptureFileStore::noteAppended(const QByteArray &text)
{
    if (inStep)
        pending += text;
}

void CaptureFileStore::noteInsertedAtStart(const QByteArray &text)
{
    if (inStep)
        pendingStart.prepend(text);
}

void CaptureFileStore::noteEdited()
{
    inStep = false;
    pending.clear();
    pendingStart.clear();
}

CaptureFileStore::AutoSaved CaptureFileStore::autoSave(const TextSource &paneText)
{
    if (held)
        return AutoSaved::Failed;
    // What another program wrote into the file is never written over.
    if (changedByAnother()) {
        held = true;
        return AutoSaved::ChangedOnDisk;
    }
    if (inStep && unchangedOnDisk()) {
        if (!pendingStart.isEmpty()) {
            if (prepend())
                return AutoSaved::Saved;
        } else if (pending.isEmpty() || append()) {
            return AutoSaved::Saved;
        }
    }
    return saveAs(filePath, paneText()) ? AutoSaved::Saved : AutoSaved::Failed;
}

bool CaptureFileStore::saveAs(const QString &path, const QString &text, QString *reason)
{
    // A file that cannot be written does not become the capture file: the
    // old one stays, and so does what is known of it (a failed write in
    // place leaves the capture file as it was, but touched).
    const bool inPlace = path == filePath && mustWriteInPlace(path);
    if (!writeTextFile(path, text, reason)) {
        if (inPlace)
            recordDiskState();
        return false;
    }
    filePath = path;
    pending.clear();
    pendingStart.clear();
    held = false;
    noteWritten();
    return true;
}

bool CaptureFileStore::append()
{
    const QByteArray &bytes = pending;
    QFile file(filePath);
    // Unbuffered: one write, so that the file never holds half a capture
    // because the program was stopped between two buffer flushes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 before = file.size();
    if (file.write(bytes) != bytes.size()) {
        // A disk that filled up: the part written is taken back, and the
        // file, as it was, is known again as ours.
        file.resize(before);
        file.close();
        recordDiskState();
        return false;
    }
    file.close();
    pending.clear();
    noteWritten();
    return true;
}

bool CaptureFileStore::prepend()
{
    // The new start, then the file as it is, then what was appended: the
    // pane's whole text without asking the pane for it. Safe as any whole
    // rewrite: the old file stays until the new one is complete. Where the
    // file must be written in place, its content is read whole first, and
    // the room for the new content reserved before it is overwritten.
    QFile old(filePath);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    const QByteArray &start = pendingStart;
    const QByteArray &end = pending;
    bool written;
    if (mustWriteInPlace(filePath)) {
        const QByteArray whole = old.readAll();
        const bool read = old.error() == QFileDevice::NoError;
        old.close();
        written = read && writeInPlace(filePath, start + whole + end);
        // A failed write left the file as it was, but touched: still ours.
        if (!written)
            recordDiskState();
    } else {
        QSaveFile file(filePath);
        written = file.open(QIODevice::WriteOnly) && file.write(start) == start.size();
        QByteArray chunk;
        while (written && !(chunk = old.read(1 << 20)).isEmpty())
            written = file.write(chunk) == chunk.size();
        written = written && old.error() == QFileDevice::NoError && file.write(end) == end.size() &&
                  file.commit();
    }
    if (!written)
        return false;
    pending.clear();
    pendingStart.clear();
    noteWritten();
    return true;
}

void CaptureFileStore::noteWritten()
{
    inStep = true;
    recordDiskState();
}

void CaptureFileStore::recordDiskState()
{
    const QFileInfo info(filePath);
    writtenSize = info.size();
    writtenTime = info.lastModified();
}

bool CaptureFileStore::changedByAnother() const
{
    // Known from a read or a write, and still there, but not as left then.
    return writtenSize >= 0 && QFileInfo::exists(filePath) && !unchangedOnDisk();
}

bool CaptureFileStore::unchangedOnDisk() const
{
    const QFileInfo info(filePath);
    return info.exists() && info.size() == writtenSize && info.lastModified() == writtenTime;
}
