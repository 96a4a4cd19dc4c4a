/*
 * Loads whole text files as CR LF text, tells whether bytes are exactly in the program's own
 * written form, and replaces file contents without losing the old ones on failure. writeTextFile
 * encodes and hands off to writeFile, which chooses between a QSaveFile temporary and writeInPlace
 * when the folder takes no new file. Newly created files get owner-only rights.
 */
#include "core/TextFile.h"

#include "core/TextEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <fcntl.h>

namespace
{
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

bool isAsWritten(QByteArrayView bytes)
{
    return !bytes.startsWith(QByteArrayView(kByteOrderMark)) && isAsWrittenPiece(bytes);
}

bool isAsWrittenPiece(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8())
        return false;
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    // Each pass covers one segment up to the next CR, and any LF inside it is alone; "a\r\nb\n"
    // fails in its second segment.
    while (at < end) {
        // From one line break to the next.
        const auto *cr = static_cast<const char *>(std::memchr(at, '\r', size_t(end - at)));
        const char *stop = cr ? cr : end;
        if (std::memchr(at, '\n', size_t(stop - at)))
            return false; // an LF alone
        if (!cr)
            return true;
        if (cr + 1 == end || cr[1] != '\n')
            return false; // a CR alone
        at = cr + 2;
    }
    return true;
}

LoadedText readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {LoadedText::Missing, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {LoadedText::Unreadable, {}};
    try {
        // A huge file can throw std::bad_alloc here, which is reported as TooLarge.
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {LoadedText::Unreadable, {}};
        bool utf8 = false;
        const QString decoded = decodeText(bytes, &utf8);
        LoadedText loaded{LoadedText::Loaded, toCrLf(decoded)};
        // A length change means toCrLf added a CR: "a\nb" has 3 characters, but its CR LF form has
        // 4, so the text is not as written.
        loaded.asWritten =
            utf8 && !bytes.startsWith(kByteOrderMark) && loaded.text.size() == decoded.size();
        return loaded;
    } catch (const std::bad_alloc &) {
        return {LoadedText::TooLarge, {}};
    }
}

bool createPrivateFile(const QString &path)
{
    // An existing file is left untouched, permissions included.
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    // NewOnly fails if a file of that name appeared after the check above.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.setPermissions(kOwnerOnly);
    return true;
}

bool writeTextFile(const QString &path, const QString &text, QString *reason)
{
    return writeFile(path, encodeText(text), reason);
}

bool mustWriteInPlace(const QString &path)
{
    const QFileInfo file(path);
    // A writable file in an unwritable folder gives QSaveFile no place for its temporary file.
    return file.exists() && file.isWritable() && !QFileInfo(file.absolutePath()).isWritable();
}

bool writeInPlace(const QString &path, const QByteArray &bytes, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    const qint64 old = file.size();
    // Only growth needs reserving; a shorter content fits within the old room.
    if (bytes.size() > old) {
        // posix_fallocate returns its error number rather than setting errno, hence
        // strerror(error).
        if (const int error = ::posix_fallocate(file.handle(), old, bytes.size() - old)) {
            // What could be reserved is given back; the content is as it was.
            file.resize(old);
            if (reason)
                *reason = QString::fromLocal8Bit(std::strerror(error));
            return false;
        }
    }
    // Writing starts at offset 0; resize then cuts off any old tail beyond the new size.
    if (file.write(bytes) != bytes.size() || !file.resize(bytes.size())) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    if (mustWriteInPlace(path))
        return writeInPlace(path, bytes, reason);
    // Checked before QSaveFile can create anything at the path.
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    // The chain stops at the first failure; only commit replaces the target, so any earlier
    // failure leaves the old file as it was.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         (!isNew || file.setPermissions(kOwnerOnly)) &&
                         file.write(bytes) == bytes.size() && file.commit();
    if (!written && reason)
        *reason = file.errorString();
    return written;
}
