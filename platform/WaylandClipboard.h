#pragma once

#include "components/hkClipboardMonitor/ClipboardSource.h"

#include <functional>
#include <map>
#include <memory>

// The clipboard of a Wayland session, watched through the compositor's
// data-control protocol (ext-data-control-v1, else wlr-data-control version
// 2) on a connection of the program's own: a Wayland compositor tells only
// the focused window of clipboard changes, data control tells its client of
// every one. The primary selection is ignored.
//
// The connection is served by a thread of its own, which asks for the
// content of each new selection at once: the compositor makes an offer inert
// as soon as another selection replaces it, so a request that waited for a
// busy window would come too late during a burst of copies. What the owner
// sends is read through pipes from the event loop.
class WaylandClipboard final : public ClipboardSource
{
public:
    // Connects to the compositor named by WAYLAND_DISPLAY. Null when there
    // is no Wayland session or its compositor offers no data control
    // (GNOME's does not). wanted runs on the connection's thread.
    static std::unique_ptr<WaylandClipboard> connect(Wanted wanted = {}, QObject *parent = nullptr);
    ~WaylandClipboard() override;

    // The data-control interface in use.
    QString protocol() const;

    QStringList formats() const override;
    // Only the formats asked for at once can be read.
    void read(const QString &format, ReadDone done) override;
    void discard(const QString &format) override;
    void setListening(bool listening) override;

    class Connection;
    // The read ends of the pipes of one selection, closed unless taken.
    struct Pipes {
        std::map<QString, int> fds;
        ~Pipes();
    };

private:
    explicit WaylandClipboard(QObject *parent);
    void selectionChanged(const QStringList &formats, std::shared_ptr<Pipes> pipes);

    std::unique_ptr<Connection> connection;
    QStringList current;
    std::shared_ptr<Pipes> pipes = std::make_shared<Pipes>();
};
