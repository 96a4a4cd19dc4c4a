#include "core/CaptureFileStore.h"

#include "core/RecordMerge.h"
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
    // The file as the program knew it when the writing began: a change by
    // another program since is not written over.
    CaptureFileWatch::Stamp expected;
    bool changed = false;
    CaptureFileWatch::Stamp stamp; // the file as written
};

// The pane's text and the file's, merged.
struct CaptureFileStore::MergeResult {
    QByteArray pane;  // as it was
    QByteArray after; // as it becomes
    bool bothChanged = false;
    // The pane held the file's text: the file's new text goes between the
    // captures not yet written.
    bool inStep = false;
    QByteArray file;        // as read, in the pane's form
    bool asWritten = false; // the file's bytes are the pane's form
    bool read = false;
    CaptureFileWatch::Stamp stamp; // the file as read
};

// A merge away from the window's thread.
struct CaptureFileStore::Merge {
    PaneText *pane = nullptr;
    std::thread thread;
    MergeResult result;
};

namespace
{

// The file's text in the pane's form (UTF-8, line breaks CR LF), and
// whether its bytes were that already.
QByteArray paneForm(QByteArray bytes, bool *asWritten = nullptr)
{
    const bool same = isAsWritten(bytes);
    if (asWritten)
        *asWritten = same;
    return same ? bytes : toCrLf(decodeText(bytes)).toUtf8();
}

// Whether the file holds, from fileAt on, the count bytes of the pane from
// paneAt: compared whole up to wholeUpTo bytes, and past it at its start,
// its end and evenly spread samples between.
bool holdsPaneText(QFile &file, qsizetype fileAt, const PaneBytes &pane, qsizetype paneAt,
                   qsizetype count, qsizetype wholeUpTo)
{
    const auto same = [&](qsizetype from, qsizetype size) {
        QByteArray own;
        pane.appendBytes(paneAt + from, paneAt + from + size, own);
        return file.seek(fileAt + from) && file.read(size) == own;
    };
    if (count <= wholeUpTo)
        return same(0, count);
    constexpr qsizetype edge = 64 << 10, sample = 4 << 10, samples = 32;
    if (!same(0, edge) || !same(count - edge, edge))
        return false;
    for (qsizetype n = 1; n < samples; ++n)
        if (!same(edge + (count - 2 * edge - sample) * n / samples, sample))
            return false;
    return true;
}

} // namespace

CaptureFileStore::CaptureFileStore()
{
    connect(&watch, &CaptureFileWatch::changedByAnother, this, &CaptureFileStore::changedOnDisk);
    connect(&watch, &CaptureFileWatch::folderBack, this, &CaptureFileStore::folderBack);
}

CaptureFileStore::~CaptureFileStore()
{
    if (rewrite && rewrite->thread.joinable())
        rewrite->thread.join();
    if (merge && merge->thread.joinable())
        merge->thread.join();
}

void CaptureFileStore::beginLoad(const QString &path)
{
    filePath = path;
    pending.clear();
    pendingStart.clear();
    inStep = false;
    ancestor.reset();
    // Nothing is written while the file is read; a change made to it by
    // another program meanwhile is followed once it is in.
    held = true;
    watch.watch(path);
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

void CaptureFileStore::noteEdited(const PaneBytes &pane)
{
    if (!applying)
        leaveStep(pane);
}

void CaptureFileStore::leaveStep(const PaneBytes &pane)
{
    // Told before the pane changes: while in step, the file's text is the
    // pane's but for what waits to be written.
    if (inStep) {
        const qsizetype from = pendingStart.size();
        const qsizetype to = pane.byteLength() - pending.size();
        ancestor.reset();
        if (to - from <= AncestorKeptBytes) {
            ancestor.emplace();
            pane.appendBytes(from, to, *ancestor);
        }
    }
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
    // What another program wrote into the file is never written over: it
    // is followed first.
    if (merge || !unchangedOnDisk())
        return AutoSaved::ChangedOnDisk;
    if (inStep) {
        if (!pendingStart.isEmpty()) {
            const QByteArray start = std::exchange(pendingStart, {});
            const QByteArray end = std::exchange(pending, {});
            if (watch.own().size + start.size() + end.size() > BackgroundBytes) {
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
    rewrite->expected = watch.own();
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
    r->thread = std::thread([this, r, path = filePath] {
        // The file as it was when the pane's text was taken, or left alone.
        r->changed = !(CaptureFileWatch::stampOf(path) == r->expected);
        r->ok = !r->changed && r->write();
        r->stamp = CaptureFileWatch::stampOf(path);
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
    const bool changed = rewrite->changed;
    const CaptureFileWatch::Stamp stamp = rewrite->stamp;
    rewrite.reset();
    if (ok) {
        held = false;
        watch.noteOwnWrite();
        watch.noteSeen(stamp);
        ancestor.reset();
        removeMergedCopies();
    } else {
        // The file is as it was; the next save rewrites it whole. What the
        // pane held of it is not known any more: the merge takes what both
        // share for it.
        inStep = false;
        ancestor.reset();
        pending.clear();
        pendingStart.clear();
        if (!changed && mustWriteInPlace(filePath))
            recordDiskState();
    }
    if (changed || std::exchange(followWanted, false)) {
        // Another program wrote meanwhile: its change is followed, then
        // the pane saved again.
        emit changedOnDisk();
        if (changed)
            return;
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
    if (path != filePath) {
        filePath = path;
        watch.watch(path);
    }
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
    ancestor.reset();
    recordDiskState();
    removeMergedCopies();
}

void CaptureFileStore::recordDiskState()
{
    watch.noteOwnWrite();
}

bool CaptureFileStore::unchangedOnDisk() const
{
    return CaptureFileWatch::stampOf(filePath) == watch.own();
}

bool CaptureFileStore::folderThere() const
{
    return QFileInfo(QFileInfo(filePath).absolutePath()).isDir();
}

// -------- Following another program's changes

CaptureFileStore::Followed CaptureFileStore::follow(PaneText &pane)
{
    if (rewrite || merge) {
        followWanted = true;
        return Followed::Later;
    }
    // A file that could not be read is left alone until saved by hand.
    if (held)
        return Followed::Nothing;
    Followed what = Followed::Nothing;
    const CaptureFileWatch::Stamp now = CaptureFileWatch::stampOf(filePath);
    if (!(now == watch.own())) {
        if (!now.exists) {
            // Written whole again at the next save; what it held is kept
            // as the ancestor, should another program bring it back.
            leaveStep(pane);
            watch.noteSeen(now);
            what = Followed::Gone;
        } else if (inStep && followAddition(pane, now)) {
            what = Followed::Updated;
        } else {
            what = followWhole(pane, now);
            if (what == Followed::Later)
                return what;
        }
    }
    if (now.exists && mergeCopies(pane) && what != Followed::BothKept)
        what = Followed::CopyMerged;
    removeMergedCopies();
    return what;
}

bool CaptureFileStore::followAddition(PaneText &pane, const CaptureFileWatch::Stamp &now)
{
    // The file holds what it held, with more at its end or its start:
    // only that is read, checked and put in the pane, in the same place
    // among the captures not yet written.
    const qsizetype length = pane.byteLength();
    const qsizetype known = length - pendingStart.size() - pending.size();
    const qsizetype added = now.size - known;
    QFile file(filePath);
    if (added <= 0 || !file.open(QIODevice::ReadOnly))
        return false;
    for (const bool atEnd : {true, false}) {
        if (!holdsPaneText(file, atEnd ? 0 : added, pane, pendingStart.size(), known,
                           CompareWholeBytes))
            continue;
        QByteArray addition;
        if (!file.seek(atEnd ? known : 0) || (addition = file.read(added)).size() != added ||
            !(CaptureFileWatch::stampOf(filePath) == now))
            return false;
        bool asWritten = false;
        addition = paneForm(addition, &asWritten);
        const qsizetype at = atEnd ? length - pending.size() : pendingStart.size();
        // An addition in another form is rewritten in the pane's; the
        // file's text, in the pane's form, is kept meanwhile.
        if (!asWritten)
            leaveStep(pane);
        applying = true;
        pane.replaceAside(at, at, addition);
        applying = false;
        if (ancestor)
            ancestor->insert(atEnd ? ancestor->size() : 0, addition);
        watch.noteSeen(now);
        return true;
    }
    return false;
}

CaptureFileStore::Followed CaptureFileStore::followWhole(PaneText &pane,
                                                         const CaptureFileWatch::Stamp &now)
{
    // The pane's text and its ancestor, taken on the window's thread; the
    // file read and the merge made where the size asks.
    MergeResult start;
    pane.appendBytes(0, pane.byteLength(), start.pane);
    start.inStep = inStep;
    auto job = [path = filePath, base = ancestor, before = pendingStart,
                after = pending](MergeResult &result) {
        QFile file(path);
        result.stamp = CaptureFileWatch::stampOf(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QByteArray bytes = file.readAll();
        result.read = file.error() == QFileDevice::NoError;
        result.file = paneForm(std::move(bytes), &result.asWritten);
        if (result.inStep) {
            result.after = before + result.file + after;
            return;
        }
        const RecordMerge merged = mergeRecord(
            base ? *base : sharedAncestor(result.pane, result.file), result.pane, result.file);
        result.bothChanged = merged.bothChanged;
        result.after = merged.kind == RecordMerge::Kind::Additions
                           ? merged.atStart + result.pane + merged.atEnd
                       : merged.kind == RecordMerge::Kind::Whole ? merged.whole
                                                                 : result.pane;
    };
    if (now.size <= BackgroundBytes && start.pane.size() <= BackgroundBytes) {
        job(start);
        return takeMerge(pane, std::move(start));
    }
    merge = std::make_unique<Merge>();
    merge->pane = &pane;
    merge->result = std::move(start);
    merge->thread = std::thread([this, job = std::move(job)] {
        job(merge->result);
        QMetaObject::invokeMethod(
            this,
            [this] {
                merge->thread.join();
                const std::unique_ptr<Merge> done = std::move(merge);
                Followed what = takeMerge(*done->pane, std::move(done->result));
                if (mergeCopies(*done->pane) && what != Followed::BothKept)
                    what = Followed::CopyMerged;
                removeMergedCopies();
                emit followed(what);
                if (std::exchange(followWanted, false))
                    emit changedOnDisk();
            },
            Qt::QueuedConnection);
    });
    return Followed::Later;
}

CaptureFileStore::Followed CaptureFileStore::takeMerge(PaneText &pane, MergeResult &&result)
{
    // Not read whole: gone again (the next change tells more), or there
    // but unreadable, and then left alone, as a file unreadable at start.
    if (!result.read) {
        if (!result.stamp.exists || !CaptureFileWatch::stampOf(filePath).exists)
            return Followed::Nothing;
        held = true;
        watch.noteSeen(result.stamp);
        return Followed::Unreadable;
    }
    // The pane changed meanwhile after all: merged again.
    if (pane.byteLength() != result.pane.size()) {
        followWanted = true;
        return Followed::Nothing;
    }
    applyEdits(pane, result.pane, result.after);
    watch.noteSeen(result.stamp);
    ancestor.reset();
    // In step, the file still holds the pane's text but for the captures
    // not yet written; otherwise it is the ancestor of what the pane holds
    // more.
    if (!result.inStep || !result.asWritten) {
        inStep = result.after == result.file && result.asWritten;
        pending.clear();
        pendingStart.clear();
        if (!inStep && result.file.size() <= AncestorKeptBytes)
            ancestor = std::move(result.file);
    }
    if (result.bothChanged)
        return Followed::BothKept;
    return result.after == result.pane ? Followed::Nothing : Followed::Updated;
}

void CaptureFileStore::applyEdits(PaneText &pane, const QByteArray &before, const QByteArray &after)
{
    // Only what differs between the common start and the common end is
    // replaced: the caret and the view stay with the text around.
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before[start] == after[start])
        ++start;
    qsizetype end = 0;
    while (end < shorter - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    if (start == before.size() && start == after.size())
        return;
    applying = true;
    pane.replaceAside(start, before.size() - end, after.mid(start, after.size() - start - end));
    applying = false;
}

bool CaptureFileStore::mergeCopies(PaneText &pane)
{
    // The copy's captures that the pane lacks go in beside the pane's.
    bool changed = false;
    for (const QString &copy : watch.conflictCopies()) {
        if (copiesMerged.contains(copy))
            continue;
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray copyText = paneForm(file.readAll());
        if (file.error() != QFileDevice::NoError)
            continue;
        QByteArray paneText;
        pane.appendBytes(0, pane.byteLength(), paneText);
        const QByteArray merged = mergeCaptures(paneText, copyText, joint, newAtStart);
        if (merged != paneText) {
            leaveStep(pane);
            applyEdits(pane, paneText, merged);
            changed = true;
        }
        copiesMerged.append(copy);
    }
    return changed;
}

void CaptureFileStore::removeMergedCopies()
{
    // Once the file holds the pane's whole text, the copies merged into it
    // are in the file.
    if (hasUnsavedText())
        return;
    for (const QString &copy : std::exchange(copiesMerged, {}))
        QFile::remove(copy);
}
