#include "WaylandClipboard.h"

#include "PipeReader.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <wayland-client.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

// The two data-control protocols have the same requests and events; each
// gets its names here, and the rest of the code is written once.
namespace
{

struct ExtProtocol {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static constexpr const wl_interface *managerInterface = &ext_data_control_manager_v1_interface;
    static constexpr uint32_t lowestVersion = 1;
    static Device *getDevice(Manager *manager, wl_seat *seat)
    {
        return ext_data_control_manager_v1_get_data_device(manager, seat);
    }
    static void destroy(Manager *manager) { ext_data_control_manager_v1_destroy(manager); }
    static void destroy(Device *device) { ext_data_control_device_v1_destroy(device); }
    static void destroy(Offer *offer) { ext_data_control_offer_v1_destroy(offer); }
    static void listen(Device *device, const DeviceListener *listener, void *data)
    {
        ext_data_control_device_v1_add_listener(device, listener, data);
    }
    static void listen(Offer *offer, const OfferListener *listener, void *data)
    {
        ext_data_control_offer_v1_add_listener(offer, listener, data);
    }
    static void receive(Offer *offer, const char *type, int fd)
    {
        ext_data_control_offer_v1_receive(offer, type, fd);
    }
    using Source = ext_data_control_source_v1;
    using SourceListener = ext_data_control_source_v1_listener;
    static Source *createSource(Manager *manager)
    {
        return ext_data_control_manager_v1_create_data_source(manager);
    }
    static void offer(Source *source, const char *type) { ext_data_control_source_v1_offer(source, type); }
    static void setSelection(Device *device, Source *source)
    {
        ext_data_control_device_v1_set_selection(device, source);
    }
    static void destroy(Source *source) { ext_data_control_source_v1_destroy(source); }
    static void listen(Source *source, const SourceListener *listener, void *data)
    {
        ext_data_control_source_v1_add_listener(source, listener, data);
    }
};

struct WlrProtocol {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    static constexpr const wl_interface *managerInterface = &zwlr_data_control_manager_v1_interface;
    // Version 1 lacks the primary selection's own event: its offers would
    // come as clipboard offers.
    static constexpr uint32_t lowestVersion = 2;
    static Device *getDevice(Manager *manager, wl_seat *seat)
    {
        return zwlr_data_control_manager_v1_get_data_device(manager, seat);
    }
    static void destroy(Manager *manager) { zwlr_data_control_manager_v1_destroy(manager); }
    static void destroy(Device *device) { zwlr_data_control_device_v1_destroy(device); }
    static void destroy(Offer *offer) { zwlr_data_control_offer_v1_destroy(offer); }
    static void listen(Device *device, const DeviceListener *listener, void *data)
    {
        zwlr_data_control_device_v1_add_listener(device, listener, data);
    }
    static void listen(Offer *offer, const OfferListener *listener, void *data)
    {
        zwlr_data_control_offer_v1_add_listener(offer, listener, data);
    }
    static void receive(Offer *offer, const char *type, int fd)
    {
        zwlr_data_control_offer_v1_receive(offer, type, fd);
    }
    using Source = zwlr_data_control_source_v1;
    using SourceListener = zwlr_data_control_source_v1_listener;
    static Source *createSource(Manager *manager)
    {
        return zwlr_data_control_manager_v1_create_data_source(manager);
    }
    static void offer(Source *source, const char *type) { zwlr_data_control_source_v1_offer(source, type); }
    static void setSelection(Device *device, Source *source)
    {
        zwlr_data_control_device_v1_set_selection(device, source);
    }
    static void destroy(Source *source) { zwlr_data_control_source_v1_destroy(source); }
    static void listen(Source *source, const SourceListener *listener, void *data)
    {
        zwlr_data_control_source_v1_add_listener(source, listener, data);
    }
};

} // namespace

// The compositor connection: globals, the seat's data-control device and the
// offers it announces.
class WaylandClipboard::Connection
{
public:
    Connection(wl_display *display, wl_seat *seat, const char *protocol)
        : display(display), seat(seat), protocol(QString::fromLatin1(protocol))
    {
    }
    virtual ~Connection()
    {
        wl_seat_destroy(seat);
        wl_display_disconnect(display);
    }
    wl_display *const display;
    wl_seat *const seat;
    const QString protocol;
    // The current clipboard offer's formats; empty when there is none.
    QStringList formats;
    // Called on each new selection once set; the first selection, sent when
    // the device is made, is what was there before.
    std::function<void()> onSelection;
    // Sends a receive request for the current offer with the write end of a
    // pipe; false when there is no current offer.
    virtual bool receive(const QByteArray &type, int fd) = 0;
    // Makes data of ours the selection; false without a device.
    virtual bool offer(const WaylandClipboard::Content &content) = 0;
};

namespace
{

template <class P> class DataControl final : public WaylandClipboard::Connection
{
public:
    DataControl(wl_display *display, wl_seat *seat, typename P::Manager *manager,
                const char *name)
        : Connection(display, seat, name), manager(manager)
    {
        device = P::getDevice(manager, seat);
        P::listen(device, &deviceListener, this);
    }

    ~DataControl() override
    {
        for (auto &[source, content] : sources)
            P::destroy(source);
        for (auto &[offer, types] : pending)
            P::destroy(offer);
        if (current)
            P::destroy(current);
        if (device)
            P::destroy(device);
        P::destroy(manager);
    }

    bool receive(const QByteArray &type, int fd) override
    {
        if (!current)
            return false;
        P::receive(current, type.constData(), fd);
        return true;
    }

    bool offer(const WaylandClipboard::Content &content) override
    {
        if (!device)
            return false;
        typename P::Source *source = P::createSource(manager);
        P::listen(source, &sourceListener, this);
        for (const auto &[type, bytes] : content)
            P::offer(source, type.toUtf8().constData());
        sources[source] = content;
        P::setSelection(device, source);
        return true;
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
        if (d->current)
            P::destroy(d->current);
        d->current = offer;
        d->formats = offer ? d->pending[offer] : QStringList();
        d->pending.erase(offer);
        if (d->onSelection)
            d->onSelection();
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

    // Another client asks for data of ours: written whole, then the pipe is
    // closed.
    static void send(void *data, typename P::Source *source, const char *type, int fd)
    {
        for (const auto &[offered, bytes] : self(data)->sources[source]) {
            if (offered != QString::fromUtf8(type))
                continue;
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t written = ::write(fd, bytes.constData() + at, bytes.size() - at);
                if (written <= 0)
                    break;
                at += written;
            }
            break;
        }
        ::close(fd);
    }

    // Another selection took the place of ours.
    static void cancelled(void *data, typename P::Source *source)
    {
        self(data)->sources.erase(source);
        P::destroy(source);
    }

    static constexpr typename P::SourceListener sourceListener = {&DataControl::send,
                                                                  &DataControl::cancelled};
    static constexpr typename P::DeviceListener deviceListener = {
        &DataControl::dataOffer, &DataControl::selection, &DataControl::finished,
        &DataControl::primarySelection};
    static constexpr typename P::OfferListener offerListener = {&DataControl::offerType};

    typename P::Manager *manager;
    Device *device = nullptr;
    Offer *current = nullptr;
    std::map<Offer *, QStringList> pending;
    std::map<typename P::Source *, WaylandClipboard::Content> sources;
};

// What the registry announces.
struct Globals {
    wl_seat *seat = nullptr;
    ext_data_control_manager_v1 *ext = nullptr;
    zwlr_data_control_manager_v1 *wlr = nullptr;

    template <class P, class Manager>
    static void bind(wl_registry *registry, uint32_t name, const char *interface,
                     uint32_t version, Manager *&manager)
    {
        if (manager || std::strcmp(interface, P::managerInterface->name) != 0 ||
            version < P::lowestVersion)
            return;
        manager = static_cast<Manager *>(
            wl_registry_bind(registry, name, P::managerInterface, P::lowestVersion));
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t version)
    {
        auto *globals = static_cast<Globals *>(data);
        // The first seat: a desktop has one.
        if (!globals->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            globals->seat =
                static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        bind<ExtProtocol>(registry, name, interface, version, globals->ext);
        bind<WlrProtocol>(registry, name, interface, version, globals->wlr);
    }

    static void globalRemove(void *, wl_registry *, uint32_t) {}
};

const wl_registry_listener registryListener = {&Globals::global, &Globals::globalRemove};

} // namespace

std::unique_ptr<WaylandClipboard> WaylandClipboard::connect(QObject *parent)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);

    std::unique_ptr<Connection> connection;
    if (globals.seat && globals.ext) {
        connection = std::make_unique<DataControl<ExtProtocol>>(display, globals.seat, globals.ext,
                                                                 "ext_data_control_manager_v1");
        globals.ext = nullptr;
    } else if (globals.seat && globals.wlr) {
        connection = std::make_unique<DataControl<WlrProtocol>>(display, globals.seat, globals.wlr,
                                                                 "zwlr_data_control_manager_v1");
        globals.wlr = nullptr;
    }
    if (globals.ext)
        ext_data_control_manager_v1_destroy(globals.ext);
    if (globals.wlr)
        zwlr_data_control_manager_v1_destroy(globals.wlr);
    if (!connection) {
        if (globals.seat)
            wl_seat_destroy(globals.seat);
        wl_display_disconnect(display);
        return nullptr;
    }
    // The device announces the content that was there before start: that is
    // no change.
    wl_display_roundtrip(display);

    std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard(parent));
    WaylandClipboard *self = clipboard.get();
    connection->onSelection = [self] { self->noteChange(self->listening); };
    clipboard->connection = std::move(connection);
    clipboard->notifier =
        new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, self);
    QObject::connect(clipboard->notifier, &QSocketNotifier::activated, self,
                     &WaylandClipboard::dispatch);
    // Requests go out before the program waits for anything.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     clipboard.get(), [display] { wl_display_flush(display); });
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
    return connection->formats;
}

void WaylandClipboard::read(const QString &format, ReadDone done)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        done(std::nullopt);
        return;
    }
    if (!connection->receive(format.toUtf8(), ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        done(std::nullopt);
        return;
    }
    // The request carries a copy of the write end: ours is closed once it
    // is sent, so that the pipe ends when the owner closes its copy.
    wl_display_flush(connection->display);
    ::close(ends[1]);
    PipeReader::start(ends[0], SilenceMs, std::move(done), this);
}

bool WaylandClipboard::offer(const Content &content)
{
    const bool offered = connection->offer(content);
    wl_display_flush(connection->display);
    return offered;
}

void WaylandClipboard::setListening(bool value)
{
    listening = value;
}

void WaylandClipboard::dispatch()
{
    // A change handler may run a nested event loop (a message box): the
    // connection is not read again until this turn is over.
    notifier->setEnabled(false);
    wl_display *display = connection->display;
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    if (wl_display_read_events(display) != 0) {
        // The compositor went away: nothing more will come.
        return;
    }
    // Each selection is reported as it is taken from the queue, so that its
    // content is asked for while it is the current one.
    wl_display_dispatch_pending(display);
    wl_display_flush(display);
    notifier->setEnabled(true);
}

ClipboardSource *sessionClipboardSource(QObject *parent)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return nullptr;
    return WaylandClipboard::connect(parent).release();
}
