#pragma once

#include <QString>

class QMimeData;

// Everything the program itself puts on the clipboard carries a private
// format, so that the clipboard monitor's report of that change is never
// taken as a capture. A flag set around the write would not do: on X11 the
// change notice can arrive after the write has returned.
QMimeData *newOwnMimeData(const QString &text);
bool isOwnMimeData(const QMimeData *data);

// Whether a password manager marks the clipboard's content as secret
// (KDE's password-manager hint, the macOS concealed type, the Windows
// formats that keep content out of clipboard monitors and history): such
// content is never captured.
bool isMarkedSecret(const QMimeData *data);
