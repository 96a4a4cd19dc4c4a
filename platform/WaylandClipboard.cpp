#include "platform/WaylandClipboard.h"

#include "platform/PipeReader.h"
#include "platform/WaylandDataControl.h"

#include <QMetaObject>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

WaylandClipboard::Pipes::~Pipes()
{
    for (const auto &[format, fd] : fds)
        ::close(fd);
}

// The reader's side of the connection: what the window's thread sets and
// what the connection's thread reports.
class WaylandClipboard::Connection : public DataControlConnection
{
public:
    Connection(wl_display *display, wl_seat *seat, const char *protocol)
        : DataControlConnection(display, seat), protocol(QString::fromLatin1(protocol))
    {
    }

    // Called on the thread for each new selection once set (the selection
    // sent when the device is made is what was there before): its formats,
    // and pipes already asked for with the formats wanted.
    std::function<void(const QStringList &, std::shared_ptr<Pipes>)> onSelection;
    Wanted wanted;
    std::atomic<bool> listening{true};

    const QString protocol;
};

namespace
{

template <class P> class DataControl final : public WaylandClipboard::Connection
{
public:
    DataControl(wl_display *display, wl_seat *seat, typename P::Manager *manager)
        : Connection(display, seat, P::managerInterface->name), manager(manager)
    {
        device = P::getDevice(manager, seat);
        P::listen(device, &deviceListener, this);
    }

    ~DataControl() override
    {
        stop();
        for (auto &[offer, types] : pending)
            P::destroy(offer);
        if (device)
            P::destroy(device);
        P::destroy(manager);
    }

private:
    using Offer = typename P::Offer;
    using Device = typename P::Device;

    static DataControl *self(void *data) { return static_cast<DataControl *>(data); }

    static void dataOffer(void *data, Device *, Offer *offer)
    {
        self(data)->pending[offer];
        P::listen(offer, &offerListener, data);
    }

    static void offerType(void *data, Offer *offer, const char *type)
    {
        self(data)->pending[offer].append(QString::fromUtf8(type));
    }

    static void selection(void *data, Device *, Offer *offer)
    {
        DataControl *d = self(data);
        const QStringList formats = offer ? d->pending[offer] : QStringList();
        d->pending.erase(offer);
        auto pipes = std::make_shared<WaylandClipboard::Pipes>();
        if (offer && d->onSelection && d->listening && d->wanted) {
            // Asked for now, while the offer is the current one.
            for (const QString &format : d->wanted(formats)) {
                int ends[2];
                if (!formats.contains(format) || ::pipe2(ends, O_CLOEXEC) != 0)
                    continue;
                P::receive(offer, format.toUtf8().constData(), ends[1]);
                // The request carries its own copy of the write end.
                wl_display_flush(d->display);
                ::close(ends[1]);
                pipes->fds[format] = ends[0];
            }
        }
        // The pipes stay open when the offer goes: the owner writes into
        // them still.
        if (offer)
            P::destroy(offer);
        if (d->onSelection)
            d->onSelection(formats, std::move(pipes));
    }

    static void primarySelection(void *data, Device *, Offer *offer)
    {
        // The primary selection follows every mouse selection: not a copy.
        if (offer) {
            self(data)->pending.erase(offer);
            P::destroy(offer);
        }
    }

    static void finished(void *data, Device *)
    {
        // The seat went away: no more clipboard from it.
        DataControl *d = self(data);
        P::destroy(d->device);
        d->device = nullptr;
    }

    static constexpr typename P::DeviceListener deviceListener = {
        &DataControl::dataOffer, &DataControl::selection, &DataControl::finished,
        &DataControl::primarySelection};
    static constexpr typename P::OfferListener offerListener = {&DataControl::offerType};

    typename P::Manager *manager;
    Device *device = nullptr;
    std::map<Offer *, QStringList> pending;
};

} // namespace

std::unique_ptr<WaylandClipboard> WaylandClipboard::connect(Wanted wanted, QObject *parent)
{
    std::unique_ptr<Connection> connection = connectDataControl<Connection, DataControl>();
    if (!connection)
        return nullptr;
    // The device announces the content that was there before start: that is
    // no change.
    wl_display_roundtrip(connection->display);

    std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard(parent));
    WaylandClipboard *self = clipboard.get();
    connection->wanted = std::move(wanted);
    connection->onSelection = [self](const QStringList &formats, std::shared_ptr<Pipes> pipes) {
        QMetaObject::invokeMethod(
            self, [self, formats, pipes] { self->selectionChanged(formats, pipes); },
            Qt::QueuedConnection);
    };
    clipboard->connection = std::move(connection);
    clipboard->connection->start();
    return clipboard;
}

WaylandClipboard::WaylandClipboard(QObject *parent) : ClipboardSource(parent) {}

WaylandClipboard::~WaylandClipboard() = default;

QString WaylandClipboard::protocol() const
{
    return connection->protocol;
}

QStringList WaylandClipboard::formats() const
{
    return current;
}

void WaylandClipboard::selectionChanged(const QStringList &formats, std::shared_ptr<Pipes> fresh)
{
    // The previous selection's pipes not taken are closed.
    current = formats;
    pipes = std::move(fresh);
    noteChange(connection->listening);
}

void WaylandClipboard::read(const QString &format, ReadDone done)
{
    const auto found = pipes->fds.find(format);
    if (found == pipes->fds.end()) {
        done(std::nullopt);
        return;
    }
    const int fd = found->second;
    pipes->fds.erase(found);
    PipeReader::start(fd, SilenceMs, DeadlineMs, std::move(done), this);
}

void WaylandClipboard::discard(const QString &format)
{
    // Closing the pipe ends the owner's write, however large the data.
    if (const auto found = pipes->fds.find(format); found != pipes->fds.end()) {
        ::close(found->second);
        pipes->fds.erase(found);
    }
}

void WaylandClipboard::setListening(bool value)
{
    connection->listening = value;
}
