#pragma once

#include "core/TextFile.h"

#include <QDateTime>
#include <QString>
#include <functional>

// Keeps the capture file in step with the pane. It knows whether the file
// holds exactly the pane's text as last written, so that a capture appended
// to the pane is appended to the file instead of rewriting it, and a save
// with nothing new writes nothing. Whole rewrites are safe: the old content
// stays whole until the new one is on disk. A file that exists but could
// not be read at start is never written over by auto-save.
class CaptureFileStore
{
public:
    using TextSource = std::function<QString()>;

    QString path() const { return filePath; }

    // Reads the file at path, which becomes the store's. A missing file is
    // created empty, readable by its owner only.
    LoadedText load(const QString &path);

    // The same for a file read in pieces while the program goes on: the
    // file at path becomes the store's, and nothing is written to it until
    // endLoad tells how reading it ended (asWritten: the pane holds exactly
    // the file's bytes).
    void beginLoad(const QString &path);
    void endLoad(LoadedText::Status status, bool asWritten);

    // The pane's text grew at its end, or at its start, by text (UTF-8).
    void noteAppended(const QByteArray &text);
    void noteInsertedAtStart(const QByteArray &text);
    // The pane changed in any other way.
    void noteEdited();

    enum class AutoSaved {
        Saved,         // the file holds the pane's text
        Failed,        // it could not be written, or auto-save is held off
        ChangedOnDisk, // another program changed the file: it is left alone
                       // and auto-save is held off from now on
    };

    // Auto-save: brings the file in step with the pane, whose whole text
    // paneText gives when it is needed. A failure leaves the file as it was.
    AutoSaved autoSave(const TextSource &paneText);

    // Writes the whole text to path (which becomes the store's), whatever
    // was known of it. On failure returns false with the system's reason.
    bool saveAs(const QString &path, const QString &text, QString *reason = nullptr);

    // Whether auto-save is held off: the file could not be read whole, or
    // another program changed it.
    bool isHeld() const { return held; }
    // Whether the pane holds text that the file does not.
    bool hasUnsavedText() const { return !inStep || !pending.isEmpty() || !pendingStart.isEmpty(); }

private:
    bool append();
    bool prepend();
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
};
