#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

// The clipboard of a Wayland session, set through the compositor's data
// control as clipboard tools there do: the recorder under measure sees the
// copy of another client, whichever window has the focus. The connection is
// served by a thread of its own, so requests are answered while the caller
// does other things.
class WaylandSelection
{
public:
    // Data to copy, by format, in the order offered.
    using Content = QList<std::pair<QString, QByteArray>>;

    // Connects to the compositor named by WAYLAND_DISPLAY. Null when there
    // is no Wayland session or its compositor offers no data control.
    static std::unique_ptr<WaylandSelection> connect();
    virtual ~WaylandSelection() = default;

    // How the data asked for is written.
    enum class Writing {
        Whole,   // at once, then the pipe is closed
        Silent,  // never: the pipe is held open (an owner that hangs)
        Slow,    // whole, after the delay
        Endless, // again and again, for as long as the pipe is read
    };

    // Makes content the clipboard's, served until another selection takes
    // its place, written as said (delayMs: for Slow).
    virtual void offer(const Content &content, Writing writing = Writing::Whole,
                       int delayMs = 0) = 0;
};
