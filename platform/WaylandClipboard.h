#pragma once

#include "platform/ReadAheadSource.h"

#include <memory>

class QTimer;

// The clipboard of a Wayland session, watched through the compositor's
// data-control protocol (ext-data-control-v1, else wlr-data-control version
// 2) on a connection of the program's own: a Wayland compositor tells only
// the focused window of clipboard changes, data control tells its client of
// every one. The primary selection is ignored.
//
// The connection is served by a thread of its own, which asks for the
// formats wanted of each new selection at once (the compositor makes an
// offer inert as soon as another selection replaces it, so a request that
// waited for a busy window would come too late during a burst of copies) and
// reads the pipes the owners write into.
//
// Towards the owners: a copy is read for as long as its owner writes or
// merely keeps its pipe open; once a newer copy has been read, every older
// one still open is given up and its pipes closed. At most a few copies are
// read at once (a flood of replacements gives up the oldest), and a copy
// larger than the copy limit is given up. A connection that breaks is made
// again.
class WaylandClipboard final : public ReadAheadSource
{
    Q_OBJECT

public:
    // Connects to the compositor named by WAYLAND_DISPLAY. Null when there
    // is no Wayland session or its compositor offers no data control
    // (GNOME's does not). wanted runs on the connection's thread.
    static std::unique_ptr<WaylandClipboard> connect(Wanted wanted = {}, QObject *parent = nullptr);
    ~WaylandClipboard() override;

    // The data-control interface in use.
    QString protocol() const;

    // Listening again after the connection was lost tries it anew.
    void setListening(bool listening) override;

    class Connection;

    // How many copies are read at once at most.
    static constexpr int MaxTransfers = 16;
    // How often, a second apart, a broken connection is made again before
    // the clipboard is given up for lost().
    static constexpr int ReconnectTries = 10;

protected:
    void letGo(quint64 serial, const QString &format) override;

private:
    explicit WaylandClipboard(Wanted wanted, QObject *parent);
    bool open();
    void reconnect();

    const Wanted wanted;
    std::unique_ptr<Connection> connection;
    quint64 nextSerial = 0; // the first serial of the next connection
    int tries = 0;          // failed attempts to connect again
    QTimer *retry;
};
