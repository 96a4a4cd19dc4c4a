#include "platform/WaylandClipboard.h"

#include "platform/PipeReader.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <wayland-client.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

// The two data-control protocols have the same requests and events under
// two prefixes; each gets its names here, and the rest of the code is
// written once.
#define DATA_CONTROL_PROTOCOL(Name, prefix, lowest)                                                \
    struct Name {                                                                                  \
        using Manager = prefix##_manager_v1;                                                       \
        using Device = prefix##_device_v1;                                                         \
        using Offer = prefix##_offer_v1;                                                           \
        using Source = prefix##_source_v1;                                                         \
        using DeviceListener = prefix##_device_v1_listener;                                        \
        using OfferListener = prefix##_offer_v1_listener;                                          \
        using SourceListener = prefix##_source_v1_listener;                                        \
        static constexpr const wl_interface *managerInterface = &prefix##_manager_v1_interface;    \
        static constexpr uint32_t lowestVersion = lowest;                                          \
        static Device *getDevice(Manager *manager, wl_seat *seat)                                  \
        {                                                                                          \
            return prefix##_manager_v1_get_data_device(manager, seat);                             \
        }                                                                                          \
        static Source *createSource(Manager *manager)                                              \
        {                                                                                          \
            return prefix##_manager_v1_create_data_source(manager);                                \
        }                                                                                          \
        static void destroy(Manager *manager) { prefix##_manager_v1_destroy(manager); }            \
        static void destroy(Device *device) { prefix##_device_v1_destroy(device); }                \
        static void destroy(Offer *offer) { prefix##_offer_v1_destroy(offer); }                    \
        static void destroy(Source *source) { prefix##_source_v1_destroy(source); }                \
        static void listen(Device *device, const DeviceListener *listener, void *data)             \
        {                                                                                          \
            prefix##_device_v1_add_listener(device, listener, data);                               \
        }                                                                                          \
        static void listen(Offer *offer, const OfferListener *listener, void *data)                \
        {                                                                                          \
            prefix##_offer_v1_add_listener(offer, listener, data);                                 \
        }                                                                                          \
        static void listen(Source *source, const SourceListener *listener, void *data)             \
        {                                                                                          \
            prefix##_source_v1_add_listener(source, listener, data);                               \
        }                                                                                          \
        static void receive(Offer *offer, const char *type, int fd)                                \
        {                                                                                          \
            prefix##_offer_v1_receive(offer, type, fd);                                            \
        }                                                                                          \
        static void offer(Source *source, const char *type)                                        \
        {                                                                                          \
            prefix##_source_v1_offer(source, type);                                                \
        }                                                                                          \
        static void setSelection(Device *device, Source *source)                                   \
        {                                                                                          \
            prefix##_device_v1_set_selection(device, source);                                      \
        }                                                                                          \
    }

namespace
{

DATA_CONTROL_PROTOCOL(ExtProtocol, ext_data_control, 1);
// wlr-data-control from its version 2, whose devices keep the primary
// selection apart from the clipboard.
DATA_CONTROL_PROTOCOL(WlrProtocol, zwlr_data_control, 2);

} // namespace

WaylandClipboard::Pipes::~Pipes()
{
    for (const auto &[format, fd] : fds)
        ::close(fd);
}

// The compositor connection and the thread that serves it. Wayland objects
// are touched by that thread only, once it runs; the window's thread hands
// it work through a queue.
class WaylandClipboard::Connection
{
public:
    Connection(wl_display *display, wl_seat *seat, const char *protocol)
        : display(display), seat(seat), protocol(QString::fromLatin1(protocol)),
          wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }

    virtual ~Connection()
    {
        ::close(wake);
        wl_seat_destroy(seat);
        wl_display_disconnect(display);
    }

    // Called on the thread for each new selection once set (the selection
    // sent when the device is made is what was there before): its formats,
    // and pipes already asked for with the formats wanted.
    std::function<void(const QStringList &, std::shared_ptr<Pipes>)> onSelection;
    Wanted wanted;
    std::atomic<bool> listening{true};

    wl_display *const display;
    wl_seat *const seat;
    const QString protocol;

    void start()
    {
        thread = std::thread([this] { serve(); });
    }

    // Runs work on the connection's thread.
    void post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back(std::move(work));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }

    // Ends the thread; call before the connection's objects are destroyed.
    void stop()
    {
        if (!thread.joinable())
            return;
        post([this] { stopping = true; });
        thread.join();
    }

    virtual void offer(const Content &content, bool answer) = 0;

private:
    void serve()
    {
        const int fd = wl_display_get_fd(display);
        while (!stopping) {
            while (wl_display_prepare_read(display) != 0)
                wl_display_dispatch_pending(display);
            wl_display_flush(display);
            pollfd watched[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                wl_display_cancel_read(display);
                continue;
            }
            if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (wl_display_read_events(display) != 0)
                    lost = true;
            } else {
                wl_display_cancel_read(display);
            }
            if (!lost)
                wl_display_dispatch_pending(display);
            if (watched[1].revents & POLLIN)
                runTasks();
            // The compositor went away: nothing more comes, but the thread
            // stays until it is stopped.
            if (lost && !stopping)
                waitForStop();
        }
    }

    void runTasks()
    {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t read = ::read(wake, &count, sizeof count);
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(mutex);
            work.swap(tasks);
        }
        for (const auto &task : work)
            task();
    }

    void waitForStop()
    {
        while (!stopping) {
            pollfd watched = {wake, POLLIN, 0};
            if (::poll(&watched, 1, -1) > 0)
                runTasks();
        }
    }

    const int wake;
    std::thread thread;
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool stopping = false; // the thread's own
    bool lost = false;
};

namespace
{

template <class P> class DataControl final : public WaylandClipboard::Connection
{
public:
    DataControl(wl_display *display, wl_seat *seat, typename P::Manager *manager, const char *name)
        : Connection(display, seat, name), manager(manager)
    {
        device = P::getDevice(manager, seat);
        P::listen(device, &deviceListener, this);
    }

    ~DataControl() override
    {
        stop();
        for (auto &[source, served] : sources) {
            P::destroy(source);
            for (const int fd : served.held)
                ::close(fd);
        }
        for (auto &[offer, types] : pending)
            P::destroy(offer);
        if (device)
            P::destroy(device);
        P::destroy(manager);
    }

    void offer(const WaylandClipboard::Content &content, bool answer) override
    {
        post([this, content, answer] {
            if (!device)
                return;
            typename P::Source *source = P::createSource(manager);
            P::listen(source, &sourceListener, this);
            for (const auto &[type, bytes] : content)
                P::offer(source, type.toUtf8().constData());
            sources[source] = {content, answer, {}};
            P::setSelection(device, source);
        });
    }

private:
    using Offer = typename P::Offer;
    using Device = typename P::Device;
    using Source = typename P::Source;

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

    // Another client asks for data of ours: written whole, then the pipe is
    // closed.
    static void send(void *data, Source *source, const char *type, int fd)
    {
        Served &served = self(data)->sources[source];
        if (!served.answer) {
            served.held.append(fd);
            return;
        }
        for (const auto &[offered, bytes] : served.content) {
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
    static void cancelled(void *data, Source *source)
    {
        DataControl *d = self(data);
        for (const int fd : d->sources[source].held)
            ::close(fd);
        d->sources.erase(source);
        P::destroy(source);
    }

    static constexpr
        typename P::SourceListener sourceListener = {&DataControl::send, &DataControl::cancelled};
    static constexpr typename P::DeviceListener deviceListener = {
        &DataControl::dataOffer, &DataControl::selection, &DataControl::finished,
        &DataControl::primarySelection};
    static constexpr typename P::OfferListener offerListener = {&DataControl::offerType};

    typename P::Manager *manager;
    Device *device = nullptr;
    std::map<Offer *, QStringList> pending;
    struct Served {
        WaylandClipboard::Content content;
        bool answer = true;
        QList<int> held; // requests left unanswered
    };
    std::map<Source *, Served> sources;
};

// What the registry announces.
struct Globals {
    wl_seat *seat = nullptr;
    ext_data_control_manager_v1 *ext = nullptr;
    zwlr_data_control_manager_v1 *wlr = nullptr;

    template <class P, class Manager>
    static void bind(wl_registry *registry, uint32_t name, const char *interface, uint32_t version,
                     Manager *&manager)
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

std::unique_ptr<WaylandClipboard> WaylandClipboard::connect(Wanted wanted, QObject *parent)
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
    PipeReader::start(fd, SilenceMs, std::move(done), this);
}

void WaylandClipboard::setListening(bool value)
{
    connection->listening = value;
}

void WaylandClipboard::offer(const Content &content, bool answer)
{
    connection->offer(content, answer);
}

ClipboardSource *sessionClipboardSource(WaylandClipboard::Wanted wanted, QObject *parent)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return nullptr;
    return WaylandClipboard::connect(std::move(wanted), parent).release();
}
