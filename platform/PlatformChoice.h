#pragma once

#include <QByteArray>

// The toolkit platform the window asks for: X11 wherever an X display exists
// (XWayland on a Wayland session), where the window can be placed, kept on
// top and kept off the task bar; otherwise the toolkit's own choice. A
// platform the user named in QT_QPA_PLATFORM stands. Empty: leave the choice
// to the toolkit.
QByteArray windowPlatformFor(const QByteArray &userChoice, const QByteArray &xDisplay);

// Applies that choice to this process; call before the application object
// is made.
void chooseWindowPlatform();
