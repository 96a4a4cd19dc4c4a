#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

// Everything the program itself puts on the clipboard carries a private
// format, so that the clipboard monitor's report of that change is never
// taken as a capture. A flag set around the write would not do: on X11 the
// change notice can arrive after the write has returned. The format also
// passes through XWayland, which offers X11 targets as MIME types.
QMimeData *newOwnMimeData(const QString &text);
// Marks content about to be offered as the program's own.
void markAsOwn(QMimeData *data);
// Whether content offering these formats is the program's own.
bool isOwnContent(const QStringList &formats);

// Whether a password manager marks the clipboard's content as secret (KDE's
// password-manager hint, the macOS concealed type, the Windows formats that
// keep content out of clipboard monitors and history): such content is never
// captured. Some marks are formats whose mere offer says so; others carry a
// value, asked of the owner only when offered.
bool hasSecretMark(const QStringList &formats);
QStringList secretHintFormats(const QStringList &formats);
bool isSecretHint(const QString &format, const QByteArray &value);
// Every format named above: the program's own, the marks and the hints.
QStringList clipboardMarkFormats();
