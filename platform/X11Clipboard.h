#pragma once

#include "components/hkClipboardMonitor/ClipboardSource.h"

#include <functional>
#include <map>
#include <memory>

// The clipboard of an X display (an X11 session, or XWayland on a Wayland
// desktop without data control), watched on a connection of the program's
// own: the toolkit's clipboard reads on the window's thread and waits there
// for the owner's answer, so a program that hangs would freeze the window.
// Only the clipboard proper is watched; the primary selection follows every
// mouse selection and is no copy.
//
// The connection is served by a thread of its own. XFixes tells it of each
// new owner; it asks at once, with the owner's timestamp, for the formats
// offered (TARGETS) and then for those wanted, each change in a transfer of
// its own, so that a burst of copies is read as fast as the owners answer.
// Large data comes in pieces (INCR) and is read as it comes. An owner silent
// for SilenceMs, or a transfer not over after DeadlineMs, is given up.
class X11Clipboard final : public ClipboardSource
{
public:
    // Connects to the display named by DISPLAY; null when there is none or
    // it lacks XFixes. wanted runs on the connection's thread.
    static std::unique_ptr<X11Clipboard> connect(Wanted wanted = {}, QObject *parent = nullptr);
    ~X11Clipboard() override;

    // The formats known from the last change: never asked of the owner here.
    QStringList formats() const override;
    // Only the formats asked for at once can be read.
    void read(const QString &format, ReadDone done) override;
    void discard(const QString &format) override;
    void setListening(bool listening) override;

    class Connection;

private:
    struct Content;
    explicit X11Clipboard(QObject *parent);
    void contentChanged(quint64 serial, const QStringList &formats, const QStringList &coming,
                        bool told);
    void dataArrived(quint64 serial, const QString &format, std::optional<QByteArray> data);

    std::unique_ptr<Connection> connection;
    std::shared_ptr<Content> current;
    // Earlier contents with reads still waiting for their data.
    std::map<quint64, std::shared_ptr<Content>> earlier;
};
