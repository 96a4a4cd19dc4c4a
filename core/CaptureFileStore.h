#pragma once

#include "core/CaptureFileWatch.h"
#include "core/TextFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The pane's text as the capture file's store reads it: UTF-8, line
// breaks CR LF.
class PaneBytes
{
public:
    virtual ~PaneBytes() = default;
    virtual qsizetype byteLength() const = 0;
    // Appends the bytes from from to to.
    virtual void appendBytes(qsizetype from, qsizetype to, QByteArray &into) const = 0;
};

// The pane as the store changes it to follow the file.
class PaneText : public PaneBytes
{
public:
    // Replaces the bytes from..to by bytes as a capture goes in: no undo
    // step, and the caret, the selection and the view kept on the text
    // they stand at.
    virtual void replaceAside(qsizetype from, qsizetype to, const QByteArray &bytes) = 0;
};

// Keeps the capture file in step with the pane. It knows whether the file
// holds exactly the pane's text as last written, so that a capture appended
// to the pane is appended to the file instead of rewriting it, and a save
// with nothing new writes nothing. Whole rewrites are safe: the old content
// stays whole until the new one is on disk. A big one is made away from the
// window's thread: the pane's text is copied a part at a time from the
// event loop, staying true to the edits made meanwhile, then written on a
// thread of its own; what is captured meanwhile is added once it is done.
// A file that exists but could not be read at start is never written over
// by auto-save.
//
// Another program may write the file too (a script's >>, an editor, a sync
// tool bringing another computer's captures): the store hears it by the
// system's file events, and follow() merges what the file now holds into
// the pane, never asking which to keep (see mergeRecord). What it last read
// or wrote is the merge's ancestor: while the file holds the pane's text
// that is the pane itself, so only the file's additions are read; once the
// pane is edited, a copy of it is kept, up to AncestorKeptBytes. Nothing is
// written over a change the store has not followed: a save finds it first.
// A sync tool's conflict copy of the file is merged into the pane too, and
// removed once the file holds it.
class CaptureFileStore : public QObject
{
    Q_OBJECT

public:
    // Rewrites of more bytes than this are made away from the window's
    // thread.
    static inline qsizetype BackgroundBytes = 4 << 20;
    // The pane's text is copied this many bytes per turn of the event loop.
    static inline qsizetype CopyStepBytes = 16 << 20;
    // The file's last known text is kept, once the pane leaves it, up to
    // this size; past it the merge takes what the two sides share for it.
    static inline qsizetype AncestorKeptBytes = 64 << 20;
    // Text the file is said to have kept, where another program added to
    // it, is compared whole up to this size, and past it by samples.
    static inline qsizetype CompareWholeBytes = 8 << 20;

    CaptureFileStore();
    // Waits for a rewrite under way.
    ~CaptureFileStore() override;

    QString path() const { return filePath; }

    // The file at path, read in pieces while the program goes on, becomes
    // the store's; nothing is written to it until endLoad tells how reading
    // it ended (asWritten: the pane holds exactly the file's bytes). A
    // missing file is created empty, readable by its owner only.
    void beginLoad(const QString &path);
    void endLoad(LoadedText::Status status, bool asWritten);

    // The pane's text grew at its end, or at its start, by text (UTF-8).
    void noteAppended(const QByteArray &text);
    void noteInsertedAtStart(const QByteArray &text);
    // The pane changed in any other way.
    void noteEdited(const PaneBytes &pane);
    // The pane's text is about to change from position on (an edit or a
    // capture): a copy of it under way takes that part again.
    void noteChangeAt(qsizetype position);

    enum class AutoSaved {
        Saved,         // the file holds the pane's text
        Failed,        // it could not be written, or auto-save is held off
        ChangedOnDisk, // another program changed the file: nothing was
                       // written, follow() takes the change in first
        Writing,       // a rewrite is under way: rewritten() tells how it ended
    };

    // Auto-save: brings the file in step with the pane, whose text is read
    // when it is needed (the pane must stay until the rewrite ends). A
    // failure leaves the file as it was.
    AutoSaved autoSave(const PaneBytes &pane);
    // Whether a rewrite is under way, and finishing it at once (the pane's
    // copy completed and the writing waited for).
    bool isWriting() const { return rewrite != nullptr; }
    void finishWriting();

    // Writes the whole text to path (which becomes the store's), whatever
    // was known of it. On failure returns false with the system's reason.
    bool saveAs(const QString &path, const QByteArray &text, QString *reason = nullptr);

    enum class Followed {
        Nothing,    // the pane had all the file holds
        Updated,    // what another program wrote is in the pane
        CopyMerged, // a sync tool's conflict copy is in the pane
        BothKept,   // both sides changed the same lines: both versions kept
        Gone,       // the file is no longer there
        Unreadable, // the file cannot be read: auto-save is held off
        Later,      // the store is busy: followed() tells
    };
    // Brings what another program wrote to the file (and the conflict
    // copies beside it) into the pane. A big file is read and merged away
    // from the window's thread: the pane must not change until followed()
    // tells it is done. What the pane then holds that the file lacks is
    // written by the next save.
    Followed follow(PaneText &pane);
    bool isMerging() const { return merge != nullptr; }
    // How captures are joined, and whether they go in at the start: a
    // conflict copy's captures join the pane's that way.
    void setCaptureJoint(const QByteArray &separator, bool atStart)
    {
        joint = separator;
        newAtStart = atStart;
    }
    // Whether the file's folder is there.
    bool folderThere() const;

    // Whether auto-save is held off: the file could not be read whole.
    bool isHeld() const { return held; }
    // Whether the pane holds text that the file does not.
    bool hasUnsavedText() const
    {
        return !inStep || rewrite || !pending.isEmpty() || !pendingStart.isEmpty();
    }

signals:
    // A rewrite made away from the window's thread ended; false: the file
    // is as it was.
    void rewritten(bool ok);
    // Another program changed the file, or put a conflict copy beside it:
    // follow() when the pane is free.
    void changedOnDisk();
    // The file's folder came back after it was gone.
    void folderBack();
    // A merge made away from the window's thread is in the pane.
    void followed(CaptureFileStore::Followed what);

private:
    struct Rewrite;
    struct Merge;
    struct MergeResult;
    // The pane left the file's text: what the file holds is kept aside.
    void leaveStep(const PaneBytes &pane);
    bool followAddition(PaneText &pane, const CaptureFileWatch::Stamp &now);
    Followed followWhole(PaneText &pane, const CaptureFileWatch::Stamp &now);
    Followed takeMerge(PaneText &pane, MergeResult &&result);
    bool mergeCopies(PaneText &pane);
    void removeMergedCopies();
    void applyEdits(PaneText &pane, const QByteArray &before, const QByteArray &after);
    bool append();
    static bool prepend(const QString &path, const QByteArray &start, const QByteArray &end);
    void beginRewrite(std::function<bool()> write);
    // Copies up to maxBytes more of the pane's text; once it is whole, the
    // writing starts.
    void copyStep(qsizetype maxBytes);
    void startWriting();
    void rewriteEnded();
    void noteWritten();
    void recordDiskState();
    bool unchangedOnDisk() const;

    QString filePath;
    CaptureFileWatch watch;
    bool held = false;
    bool applying = false;     // the store is changing the pane
    bool followWanted = false; // a change to follow once a rewrite ends
    bool inStep = false;       // the file holds the pane's text but for the pending parts
    QByteArray pending;        // appended to the pane since the last write
    QByteArray pendingStart;   // inserted at the pane's start since the last write
    // The file's text as last read or written, while the pane differs
    // from it; nothing while inStep (the pane holds it) or too big to keep.
    std::optional<QByteArray> ancestor;
    QStringList copiesMerged;         // conflict copies in the pane, to remove once saved
    QByteArray joint = "\r\n\r\n";    // between two captures
    bool newAtStart = false;          // captures go in at the start
    std::unique_ptr<Rewrite> rewrite; // under way
    std::unique_ptr<Merge> merge;     // under way
};
