#pragma once

#include "platform/ReadAheadSource.h"

#include <memory>

// The clipboard of an X display (an X11 session, or XWayland on a Wayland
// desktop without data control), watched on a connection of the program's
// own: the toolkit's clipboard reads on the window's thread and waits there
// for the owner's answer, so a program that hangs would freeze the window.
// Only the clipboard proper is watched; the primary selection follows every
// mouse selection and is no copy.
//
// The connection is served by a thread of its own. XFixes tells it of each
// new owner; it asks, with the owner's timestamp, for the formats offered
// (TARGETS) and then for those wanted, each change in a transfer of its own
// (a window of its own, never used again), so that a burst of copies is read
// as fast as the owners answer. Large data comes in pieces (INCR) and is read
// as it comes.
//
// Towards the owners: a transfer goes on for as long as its owner holds on,
// however slow; once a newer copy has been read, every older transfer still
// under way is given up. An answer counts only for the request that asked
// for it (window, target, property, time). One owner is asked one thing at a
// time: the transfers of a newer copy of the same owner wait for the older
// one's answer. What one owner can cost is bounded: the formats offered are
// compared with those known, never looked up by name, and a copy larger
// than the copy limit is given up.
class X11Clipboard final : public ReadAheadSource
{
public:
    // Connects to the display named by DISPLAY; null when there is none or
    // it lacks XFixes. known: every format the program may look at; the
    // others are not reported. wanted runs on the connection's thread.
    static std::unique_ptr<X11Clipboard> connect(const QStringList &known, Wanted wanted = {},
                                                 QObject *parent = nullptr);
    ~X11Clipboard() override;

    class Connection;

private:
    explicit X11Clipboard(QObject *parent);

    std::unique_ptr<Connection> connection;
};
