#include "CaptureFileStore.h"

#include "TextEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

LoadedText CaptureFileStore::load(const QString &path)
{
    filePath = path;
    pending.clear();
    LoadedText file = readTextFile(path);
    held = file.status == LoadedText::Unreadable;
    inStep = false;
    if (file.status == LoadedText::Missing) {
        if (!createPrivateFile(path))
            return file;
        file.asWritten = true;
    }
    // A file in another encoding or with other line ends is rewritten whole
    // at the first save.
    if (file.asWritten)
        noteWritten();
    return file;
}

void CaptureFileStore::noteAppended(const QString &text)
{
    if (inStep)
        pending += text;
}

void CaptureFileStore::noteEdited()
{
    inStep = false;
    pending.clear();
}

bool CaptureFileStore::autoSave(const TextSource &paneText)
{
    if (held)
        return false;
    if (inStep && unchangedOnDisk()) {
        if (pending.isEmpty() || append())
            return true;
    }
    return saveAs(filePath, paneText());
}

bool CaptureFileStore::saveAs(const QString &path, const QString &text, QString *reason)
{
    filePath = path;
    pending.clear();
    if (!writeTextFile(path, text, reason)) {
        inStep = false;
        return false;
    }
    held = false;
    noteWritten();
    return true;
}

bool CaptureFileStore::append()
{
    const QByteArray bytes = encodeText(pending);
    QFile file(filePath);
    // Unbuffered: one write, so that the file never holds half a capture
    // because the program was stopped between two buffer flushes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 before = file.size();
    if (file.write(bytes) != bytes.size()) {
        file.resize(before); // a disk that filled up: take the part back
        return false;
    }
    file.close();
    pending.clear();
    noteWritten();
    return true;
}

void CaptureFileStore::noteWritten()
{
    const QFileInfo info(filePath);
    inStep = true;
    writtenSize = info.size();
    writtenTime = info.lastModified();
}

bool CaptureFileStore::unchangedOnDisk() const
{
    const QFileInfo info(filePath);
    return info.exists() && info.size() == writtenSize && info.lastModified() == writtenTime;
}
