#pragma once

#include "core/TextFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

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
class CaptureFileStore : public QObject
{
    Q_OBJECT

public:
    // Rewrites of more bytes than this are made away from the window's
    // thread.
    static inline qsizetype BackgroundBytes = 4 << 20;
    // The pane's text is copied this many bytes per turn of the event loop.
    static inline qsizetype CopyStepBytes = 16 << 20;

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
    void noteEdited();
    // The pane's text is about to change from position on (an edit or a
    // capture): a copy of it under way takes that part again.
    void noteChangeAt(qsizetype position);

    enum class AutoSaved {
        Saved,         // the file holds the pane's text
        Failed,        // it could not be written, or auto-save is held off
        ChangedOnDisk, // another program changed the file: it is left alone
                       // and auto-save is held off from now on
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

    // Whether auto-save is held off: the file could not be read whole, or
    // another program changed it.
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

private:
    struct Rewrite;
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
    bool changedByAnother() const;

    QString filePath;
    bool held = false;
    bool inStep = false;     // the file holds the pane's text but for the pending parts
    QByteArray pending;      // appended to the pane since the last write
    QByteArray pendingStart; // inserted at the pane's start since the last write
    qint64 writtenSize = -1;
    QDateTime writtenTime;
    std::unique_ptr<Rewrite> rewrite; // under way
};
