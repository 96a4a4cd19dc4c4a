#pragma once

#include "ClipboardSource.h"

#include <memory>

class QSocketNotifier;

// The clipboard of a Wayland session, watched through the compositor's
// data-control protocol (ext-data-control-v1, else wlr-data-control version
// 2) on a connection of the program's own: a Wayland compositor tells only
// the focused window of clipboard changes, data control tells its client of
// every one. Contents are read through pipes from the event loop; the
// primary selection is ignored.
class WaylandClipboard final : public ClipboardSource
{
public:
    // Connects to the compositor named by WAYLAND_DISPLAY. Null when there
    // is no Wayland session or its compositor offers no data control
    // (GNOME's does not).
    static std::unique_ptr<WaylandClipboard> connect(QObject *parent = nullptr);
    ~WaylandClipboard() override;

    // The data-control interface in use.
    QString protocol() const;

    // Data of ours, by format, in the order offered.
    using Content = QList<std::pair<QString, QByteArray>>;
    // Makes content of this program the clipboard's, served while the
    // program runs and until another takes its place. Only the project's
    // clipboard setter uses it: the program's own copies come from its
    // window.
    bool offer(const Content &content);

    QStringList formats() const override;
    void read(const QString &format, ReadDone done) override;
    void setListening(bool listening) override;

    // How long an owner may stay silent while its content is read.
    static constexpr int SilenceMs = 5000;

    class Connection;

private:
    explicit WaylandClipboard(QObject *parent);
    void dispatch();

    std::unique_ptr<Connection> connection;
    QSocketNotifier *notifier = nullptr;
    bool listening = true;
};

// The clipboard source of this session: data control on a Wayland session
// whose compositor offers it, else null (the toolkit's clipboard serves).
// Windows without a real display (offscreen) have no session clipboard.
ClipboardSource *sessionClipboardSource(QObject *parent = nullptr);
