#pragma once

class QWidget;

// Asks the window manager to list the window neither in the task bar nor in
// the pager: the program lives in the notification area. Call it before and
// after each showing of the window: a window manager drops the request when
// the window is hidden, and the toolkit may show a native window made anew.
// Does nothing outside X11.
void keepOffTaskbar(QWidget *window);

// Keeps the window above all others (or not), without moving, resizing,
// activating, hiding or showing it; it stays so when hidden and shown again.
void setStaysOnTop(QWidget *window, bool onTop);
