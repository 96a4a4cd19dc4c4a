#pragma once

#include <QString>

// Whole text files of the program (the capture file, the separator file).
struct LoadedText {
    enum Status {
        Loaded,     // text holds the file's content, line ends made CR LF
        Missing,    // there is no such file
        Unreadable, // the file exists but could not be read
        TooLarge,   // the file's text is more than memory can hold
    };
    Status status = Missing;
    QString text;
    // Whether the file's bytes are exactly the text written back: UTF-8
    // without a byte order mark, and CR LF line ends only.
    bool asWritten = false;
};

LoadedText readTextFile(const QString &path);

// Whether these bytes are what the program writes: well-formed UTF-8
// without a byte order mark, every line break a CR LF.
bool isAsWritten(QByteArrayView bytes);
// The same for a piece of a file after its start, where U+FEFF is a
// character like any other.
bool isAsWrittenPiece(QByteArrayView bytes);

// Creates an empty file readable by its owner only, unless a file of that
// name exists. Returns whether the file exists afterwards.
bool createPrivateFile(const QString &path);

// Whether a whole rewrite of this file must write it in place: the file can
// be written but its folder takes no new file (the rewrite's temporary one).
bool mustWriteInPlace(const QString &path);

// Replaces the file's content with bytes. The old content stays whole until
// the new one is entirely on disk: through a temporary file, or, where the
// file must be written in place, by reserving the new content's room before
// any old byte is overwritten (a full disk leaves the file as it was). A
// file that did not exist is created readable by its owner only. On failure,
// reason (when given) receives the system's explanation.
bool writeFile(const QString &path, const QByteArray &bytes, QString *reason = nullptr);

// Writes bytes over the file at path, which keeps its inode, owner and
// rights; the room the new content needs is reserved first.
bool writeInPlace(const QString &path, const QByteArray &bytes, QString *reason = nullptr);

// The same with text, encoded as UTF-8.
bool writeTextFile(const QString &path, const QString &text, QString *reason = nullptr);
