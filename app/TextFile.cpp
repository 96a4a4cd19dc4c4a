/*
 * Reads and writes the program's text files. Reading reports whether the file was missing,
 * unreadable or loaded, and gives CR LF text. A new file is made readable and writable by its
 * owner only. Writes go through `QSaveFile`, so the target is replaced only once all bytes are
 * written.
 */
#include "TextFile.h"

#include "TextEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

LoadedText readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {LoadedText::Missing, {}};
    // A file that exists but cannot be opened or read is Unreadable, kept apart from Missing.
    if (!file.open(QIODevice::ReadOnly))
        return {LoadedText::Unreadable, {}};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {LoadedText::Unreadable, {}};
    return {LoadedText::Loaded, toCrLf(decodeText(bytes))};
}

bool createPrivateFile(const QString &path)
{
    // An existing file is left as it is, permissions included.
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    // `NewOnly` fails if the file appeared since the check, and the caller gets false.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.setPermissions(kOwnerOnly);
    return true;
}

bool writeTextFile(const QString &path, const QString &text)
{
    // Checked before `QSaveFile` opens, so only a file that did not exist gets owner-only
    // permissions.
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (isNew)
        file.setPermissions(kOwnerOnly);
    const QByteArray bytes = encodeText(text);
    // A short write returns without commit; an uncommitted `QSaveFile` is discarded, and the old
    // file stays as it was.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}
