#pragma once

#include <QString>
#include <functional>

// The text an error box shows: the message, with a full stop added when
// its last character sorts after the full stop.
QString errorBoxText(const QString &message);

// Shows an error as the program shows every error that reaches the user: a
// modal box with the error icon, captioned "Grabnote", with one OK button.
// The message is also written to the standard error stream.
void showErrorBox(const QString &message);

// Shows one of the program's own messages: a modal box without an icon,
// captioned "Grabnote", with one OK button.
void showMessageBox(const QString &text);

// Replaces both boxes, for tests that run without anyone to close it. An empty
// function puts the box back.
void setErrorBoxForTests(std::function<void(const QString &text)> box);
