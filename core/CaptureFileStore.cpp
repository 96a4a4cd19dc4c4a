#include "core/CaptureFileStore.h"

#include "core/TextEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <thread>

// A rewrite away from the window's thread: first the pane's text copied a
// part at a time, then the file written on a thread of its own.
struct CaptureFileStore::Rewrite {
    const PaneBytes *pane = nullptr; // while its text is copied
    QByteArray copy;
    std::function<bool()> write; // on the thread
    std::thread thread;
    std::atomic<bool> written = false;
    bool ok = false;
};

CaptureFileStore::CaptureFileStore() = default;

CaptureFileStore::~CaptureFileStore()
{
    if (rewrite && rewrite->thread.joinable())
        rewrite->thread.join();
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

void CaptureFileStore::noteChangeAt(qsizetype position)
{
    // What was copied before position stands; the rest is copied again.
    if (rewrite && rewrite->pane && position < rewrite->copy.size())
        rewrite->copy.truncate(position);
}

CaptureFileStore::AutoSaved CaptureFileStore::autoSave(const PaneBytes &pane)
{
    if (held)
        return AutoSaved::Failed;
    // One rewrite at a time; what comes meanwhile is saved after it.
    if (rewrite)
        return AutoSaved::Writing;
    // What another program wrote into the file is never written over.
    if (changedByAnother()) {
        held = true;
        return AutoSaved::ChangedOnDisk;
    }
    if (inStep && unchangedOnDisk()) {
        if (!pendingStart.isEmpty()) {
            const QByteArray start = std::exchange(pendingStart, {});
            const QByteArray end = std::exchange(pending, {});
            if (writtenSize + start.size() + end.size() > BackgroundBytes) {
                beginRewrite([path = filePath, start, end] { return prepend(path, start, end); });
                return AutoSaved::Writing;
            }
            if (prepend(filePath, start, end)) {
                noteWritten();
                return AutoSaved::Saved;
            }
            // The file as it was (touched, where written in place): the
            // pane's text goes in whole.
            inStep = false;
            if (mustWriteInPlace(filePath))
                recordDiskState();
        } else if (pending.isEmpty() || append()) {
            return AutoSaved::Saved;
        }
    }
    const qsizetype length = pane.byteLength();
    if (length > BackgroundBytes) {
        // The pane's text is copied from the event loop first.
        beginRewrite(nullptr);
        rewrite->pane = &pane;
        rewrite->copy.reserve(length + length / 16);
        QTimer::singleShot(0, this, [this] { copyStep(CopyStepBytes); });
        return AutoSaved::Writing;
    }
    QByteArray bytes;
    pane.appendBytes(0, length, bytes);
    return saveAs(filePath, bytes) ? AutoSaved::Saved : AutoSaved::Failed;
}

void CaptureFileStore::beginRewrite(std::function<bool()> write)
{
    rewrite = std::make_unique<Rewrite>();
    rewrite->write = std::move(write);
    // Once written, the file holds the pane's text as it is (or, for a
    // copy, as it is when the copy is whole).
    inStep = true;
    if (rewrite->write)
        startWriting();
}

void CaptureFileStore::copyStep(qsizetype maxBytes)
{
    if (!rewrite || !rewrite->pane)
        return;
    Rewrite &r = *rewrite;
    const qsizetype length = r.pane->byteLength();
    const qsizetype to = qMin(length, r.copy.size() + maxBytes);
    r.pane->appendBytes(r.copy.size(), to, r.copy);
    if (to < length) {
        QTimer::singleShot(0, this, [this] { copyStep(CopyStepBytes); });
        return;
    }
    // The copy is the pane's text now, captures and edits included.
    inStep = true;
    pending.clear();
    pendingStart.clear();
    r.pane = nullptr;
    r.write = [path = filePath, bytes = std::move(r.copy)] { return writeFile(path, bytes); };
    startWriting();
}

void CaptureFileStore::startWriting()
{
    Rewrite *r = rewrite.get();
    r->thread = std::thread([this, r] {
        r->ok = r->write();
        r->written = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (rewrite && rewrite->written) {
                    rewrite->thread.join();
                    rewriteEnded();
                }
            },
            Qt::QueuedConnection);
    });
}

void CaptureFileStore::finishWriting()
{
    while (rewrite) {
        if (rewrite->pane)
            copyStep(rewrite->pane->byteLength());
        rewrite->thread.join();
        rewriteEnded();
    }
}

void CaptureFileStore::rewriteEnded()
{
    const bool ok = rewrite->ok;
    rewrite.reset();
    if (ok) {
        held = false;
        recordDiskState();
    } else {
        // The file is as it was; the next save rewrites it whole.
        inStep = false;
        pending.clear();
        pendingStart.clear();
        if (mustWriteInPlace(filePath))
            recordDiskState();
    }
    emit rewritten(ok);
}

bool CaptureFileStore::saveAs(const QString &path, const QByteArray &text, QString *reason)
{
    finishWriting();
    // A file that cannot be written does not become the capture file: the
    // old one stays, and so does what is known of it (a failed write in
    // place leaves the capture file as it was, but touched).
    const bool inPlace = path == filePath && mustWriteInPlace(path);
    if (!writeFile(path, text, reason)) {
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

bool CaptureFileStore::prepend(const QString &path, const QByteArray &start, const QByteArray &end)
{
    // The new start, then the file as it is, then what was appended: the
    // pane's whole text without asking the pane for it. Safe as any whole
    // rewrite: the old file stays until the new one is complete. Where the
    // file must be written in place, its content is read whole first, and
    // the room for the new content reserved before it is overwritten.
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    if (mustWriteInPlace(path)) {
        const QByteArray whole = old.readAll();
        const bool read = old.error() == QFileDevice::NoError;
        old.close();
        return read && writeInPlace(path, start + whole + end);
    }
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(start) == start.size();
    QByteArray chunk;
    while (written && !(chunk = old.read(1 << 20)).isEmpty())
        written = file.write(chunk) == chunk.size();
    return written && old.error() == QFileDevice::NoError && file.write(end) == end.size() &&
           file.commit();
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
