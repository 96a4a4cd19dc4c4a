#pragma once

#include "components/hkClipboardMonitor/ClipboardSource.h"

// The clipboard source of this session, each on a connection and a thread
// of its own so that no other program can make the window wait: data
// control where a Wayland compositor offers it, else the X display's
// clipboard (an X11 session, or XWayland on a Wayland desktop without data
// control, such as GNOME); null where neither is reachable, and for windows
// without a real display (offscreen): the toolkit's clipboard serves.
// known: every format the program may look at (sources may leave out the
// others); wanted picks, out of the formats a new content offers, those to
// read at once; it runs on the connection's thread.
ClipboardSource *sessionClipboardSource(const QStringList &known, ClipboardSource::Wanted wanted,
                                        QObject *parent = nullptr);
