#pragma once

class QWidget;

// Asks the window manager to list the window in the task bar and the pager,
// or in neither while the program lives in the notification area. Call it
// before and after each showing of the window: a window manager drops the
// request when the window is hidden, and the toolkit may show a native
// window made anew. Does nothing outside X11.
void setTaskbarEntry(QWidget *window, bool entry);

// Keeps the window above all others (or not), without moving, resizing,
// activating, hiding or showing it; it stays so when hidden and shown again.
void setStaysOnTop(QWidget *window, bool onTop);
