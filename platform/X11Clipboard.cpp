#include "platform/X11Clipboard.h"

#include "platform/XcbDisplay.h"

#include <QMetaObject>
#include <QSet>

#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Replies of xcb, freed with free().
template <class T> struct Reply {
    T *reply;
    explicit Reply(T *reply) : reply(reply) {}
    ~Reply() { std::free(reply); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    T *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// How many transfers may run at once; a burst of copies beyond that gives
// up the oldest.
constexpr std::size_t kMaxTransfers = 32;

// How long an owner may stay silent once the transfer of a newer content
// has ended: the captures are handed out in order, so a hung owner would
// hold back the copies made after it.
constexpr std::chrono::milliseconds kStall(250);

} // namespace

// One content of the clipboard, on the window's thread.
struct X11Clipboard::Content {
    quint64 serial = 0;
    QStringList formats;
    QSet<QString> coming;                                 // asked for, not arrived
    std::map<QString, std::optional<QByteArray>> arrived; // arrived, not read
    std::multimap<QString, ReadDone> waiting;             // reads waiting for their data
};

class X11Clipboard::Connection
{
public:
    // Reported on the connection's thread, in the order of the changes: a
    // content's formats and those being asked for (initial: what was there
    // before start, no change), then each of those formats' data, or
    // nothing when the owner gave none.
    std::function<void(quint64 serial, QStringList formats, QStringList coming, bool initial)>
        onContent;
    std::function<void(quint64 serial, QString format, std::optional<QByteArray> data)> onData;
    Wanted wanted;
    std::atomic<bool> listening{true};

    static std::unique_ptr<Connection> open()
    {
        const XcbDisplay display = connectToDisplay();
        xcb_connection_t *const c = display.connection;
        if (!c)
            return nullptr;
        const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        const Reply<xcb_xfixes_query_version_reply_t> version(
            fixes && fixes->present
                ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr)
                : nullptr);
        if (!version) {
            xcb_disconnect(c);
            return nullptr;
        }
        return std::unique_ptr<Connection>(new Connection(c, display.root, fixes->first_event));
    }

    ~Connection()
    {
        stop();
        ::close(stopRequest);
        xcb_disconnect(c);
    }

    void start()
    {
        thread = std::thread([this] { serve(); });
    }

    // Ends the thread; call before the reports can no longer be received.
    void stop()
    {
        if (!thread.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopRequest, &one, sizeof one);
        thread.join();
    }

private:
    Connection(xcb_connection_t *c, xcb_window_t root, std::uint8_t fixesEvent)
        : c(c), root(root), fixesEvent(fixesEvent),
          stopRequest(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        CLIPBOARD = internAtom(c, "CLIPBOARD");
        TARGETS = internAtom(c, "TARGETS");
        INCR = internAtom(c, "INCR");
        property = internAtom(c, "GRABNOTE_SELECTION");
        watcher = newWindow();
        xcb_xfixes_select_selection_input(
            c, watcher, CLIPBOARD,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Asked after the notices were asked for: every owner after this one
        // is a change, told by a notice.
        const Reply<xcb_get_selection_owner_reply_t> current(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, CLIPBOARD), nullptr));
        initialOwner = current ? current->owner : XCB_NONE;
    }

    // A transfer of one content: its formats, then those wanted, one after
    // the other, into a window of its own.
    struct Transfer {
        quint64 serial = 0;
        xcb_window_t owner = XCB_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        bool targets = true; // asking for the formats offered
        QList<std::pair<xcb_atom_t, QString>> queue;
        QString format; // the one asked for now
        bool incr = false;
        QByteArray data;
        Clock::time_point deadline;
        Clock::time_point lastHeard;
        Clock::time_point silentUntil;
    };

    // What is reported of one change before its content could be.
    struct Held {
        std::function<void()> content;
        std::vector<std::function<void()>> data;
    };

    // The names of atoms, looked up once each.
    QStringList atomNames(const QList<xcb_atom_t> &atoms)
    {
        std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
        for (const xcb_atom_t a : atoms) {
            if (!names.count(a))
                asked.emplace_back(a, xcb_get_atom_name(c, a));
        }
        for (const auto &[a, cookie] : asked) {
            const Reply<xcb_get_atom_name_reply_t> reply(
                xcb_get_atom_name_reply(c, cookie, nullptr));
            names[a] = reply ? QString::fromLatin1(xcb_get_atom_name_name(reply.reply),
                                                   xcb_get_atom_name_name_length(reply.reply))
                             : QString();
        }
        QStringList result;
        for (const xcb_atom_t a : atoms)
            result.append(names[a]);
        return result;
    }

    // A window to receive transfers on (and the notices): told of its
    // properties' changes, for the pieces of large data.
    xcb_window_t newWindow() { return unseenWindow(c, root, XCB_EVENT_MASK_PROPERTY_CHANGE); }

    void serve()
    {
        // What was there before the connection: its formats, no change.
        ownerChanged(initialOwner, XCB_CURRENT_TIME);
        const int fd = xcb_get_file_descriptor(c);
        while (true) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                handle(event);
                std::free(event);
            }
            xcb_flush(c);
            pollfd watched[2] = {{fd, POLLIN, 0}, {stopRequest, POLLIN, 0}};
            // The display went away: nothing more comes, but the thread
            // stays until it is stopped.
            const bool lost = xcb_connection_has_error(c);
            ::poll(lost ? watched + 1 : watched, lost ? 1 : 2, lost ? -1 : nextTimeout());
            if (watched[1].revents & POLLIN)
                return;
            expire();
        }
    }

    void handle(const xcb_generic_event_t *event)
    {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto *notice =
                reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
            if (notice->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
                // The owner went away: what it was still sending is lost.
                for (auto it = transfers.begin(); it != transfers.end();)
                    it = it->second.owner == owner ? fail(it) : std::next(it);
            }
            ownerChanged(notice->owner, notice->selection_timestamp);
        } else if (type == XCB_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            const auto it = transfers.find(notify->requestor);
            if (it != transfers.end() && notify->selection == CLIPBOARD)
                answered(it, notify->property != XCB_NONE);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            const auto it = transfers.find(notify->window);
            if (it != transfers.end() && it->second.incr && notify->atom == property &&
                notify->state == XCB_PROPERTY_NEW_VALUE)
                pieceArrived(it);
        }
    }

    void ownerChanged(xcb_window_t newOwner, xcb_timestamp_t time)
    {
        owner = newOwner;
        const quint64 serial = serials++;
        if (newOwner == XCB_NONE) {
            report(serial, {}, {});
            return;
        }
        if (transfers.size() >= kMaxTransfers) {
            auto oldest = transfers.begin();
            for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                if (it->second.serial < oldest->second.serial)
                    oldest = it;
            }
            fail(oldest);
        }
        xcb_window_t window;
        if (spare.empty()) {
            window = newWindow();
        } else {
            window = spare.back();
            spare.pop_back();
        }
        Transfer &transfer = transfers[window];
        transfer.serial = serial;
        transfer.owner = newOwner;
        transfer.time = time;
        transfer.deadline = Clock::now() + std::chrono::milliseconds(DeadlineMs);
        ask(window, transfer, TARGETS);
    }

    void ask(xcb_window_t window, Transfer &transfer, xcb_atom_t target)
    {
        transfer.incr = false;
        transfer.data.clear();
        heard(transfer);
        xcb_convert_selection(c, window, CLIPBOARD, target, property, transfer.time);
    }

    using Transfers = std::map<xcb_window_t, Transfer>;

    // The owner answered the request of a transfer: with the data, its first
    // piece to come, or a refusal.
    void answered(Transfers::iterator it, bool given)
    {
        if (!given) {
            done(it, std::nullopt);
            return;
        }
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, it->first, property, XCB_GET_PROPERTY_TYPE_ANY, 0, ~0u / 4),
            nullptr));
        if (!reply) {
            done(it, std::nullopt);
        } else if (reply->type == INCR) {
            // Deleting the property (done by reading it) asks for the first
            // piece.
            it->second.incr = true;
            heard(it->second);
        } else {
            done(it, QByteArray(static_cast<const char *>(xcb_get_property_value(reply.reply)),
                                xcb_get_property_value_length(reply.reply)));
        }
    }

    // A piece of a large transfer; an empty one ends it.
    void pieceArrived(Transfers::iterator it)
    {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, it->first, property, XCB_GET_PROPERTY_TYPE_ANY, 0, ~0u / 4),
            nullptr));
        if (!reply) {
            done(it, std::nullopt);
            return;
        }
        const int length = xcb_get_property_value_length(reply.reply);
        if (length == 0) {
            done(it, std::move(it->second.data));
            return;
        }
        try {
            it->second.data.append(static_cast<const char *>(xcb_get_property_value(reply.reply)),
                                   length);
        } catch (const std::bad_alloc &) {
            // A text that memory cannot hold is no capture.
            fail(it);
            return;
        }
        heard(it->second);
    }

    void heard(Transfer &transfer)
    {
        transfer.lastHeard = Clock::now();
        transfer.silentUntil = transfer.lastHeard + std::chrono::milliseconds(SilenceMs);
    }

    // The current request of a transfer is over: its data, or nothing.
    void done(Transfers::iterator it, std::optional<QByteArray> data)
    {
        Transfer &transfer = it->second;
        if (transfer.targets) {
            transfer.targets = false;
            QList<xcb_atom_t> atoms;
            if (data) {
                const auto *values = reinterpret_cast<const xcb_atom_t *>(data->constData());
                atoms = QList<xcb_atom_t>(values, values + data->size() / sizeof(xcb_atom_t));
            }
            const QStringList offered = atomNames(atoms);
            QStringList formats;
            for (qsizetype i = 0; i < offered.size(); ++i) {
                if (offered[i].isEmpty() || formats.contains(offered[i]) || atoms[i] == TARGETS ||
                    offered[i] == QLatin1String("MULTIPLE") ||
                    offered[i] == QLatin1String("TIMESTAMP"))
                    continue;
                formats.append(offered[i]);
            }
            QStringList coming;
            if (transfer.serial != 0 && listening && wanted) {
                for (const QString &format : wanted(formats)) {
                    const qsizetype at = offered.indexOf(format);
                    if (at < 0 || coming.contains(format))
                        continue;
                    coming.append(format);
                    transfer.queue.append({atoms[at], format});
                }
            }
            report(transfer.serial, formats, coming);
        } else {
            const quint64 serial = transfer.serial;
            const QString format = transfer.format;
            send(serial, [this, serial, format, data = std::move(data)]() mutable {
                onData(serial, format, std::move(data));
            });
        }
        next(it);
    }

    // The transfer of a change has ended: earlier ones still waiting for an
    // answer get a short while more (a large text still arriving goes on).
    void ended(quint64 serial)
    {
        for (auto &[window, earlier] : transfers) {
            if (earlier.serial < serial && !earlier.incr)
                earlier.silentUntil = std::min(earlier.silentUntil, earlier.lastHeard + kStall);
        }
    }

    // Asks for the next format of a transfer, or ends it.
    void next(Transfers::iterator it)
    {
        Transfer &transfer = it->second;
        if (transfer.queue.isEmpty()) {
            ended(transfer.serial);
            spare.push_back(it->first);
            transfers.erase(it);
            return;
        }
        const auto [target, format] = transfer.queue.takeFirst();
        transfer.format = format;
        ask(it->first, transfer, target);
    }

    // Gives a transfer up: what it has not received is reported as none.
    // Its window is not used again: a late answer must not be taken for
    // another transfer's.
    Transfers::iterator fail(Transfers::iterator it)
    {
        Transfer &transfer = it->second;
        ended(transfer.serial);
        if (transfer.targets) {
            report(transfer.serial, {}, {});
        } else {
            QStringList lost{transfer.format};
            for (const auto &[target, format] : transfer.queue)
                lost.append(format);
            const quint64 serial = transfer.serial;
            for (const QString &format : lost)
                send(serial, [this, serial, format] { onData(serial, format, std::nullopt); });
        }
        xcb_destroy_window(c, it->first);
        return transfers.erase(it);
    }

    void expire()
    {
        const Clock::time_point now = Clock::now();
        for (auto it = transfers.begin(); it != transfers.end();) {
            const Transfer &transfer = it->second;
            it = now >= transfer.silentUntil || now >= transfer.deadline ? fail(it) : std::next(it);
        }
    }

    int nextTimeout() const
    {
        if (transfers.empty())
            return -1;
        Clock::time_point first = Clock::time_point::max();
        for (const auto &[window, transfer] : transfers)
            first = std::min({first, transfer.silentUntil, transfer.deadline});
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
        return int(std::max<decltype(wait)>(0, wait) + 1);
    }

    // Contents are reported in the order of the changes, each before its
    // data, whatever order their owners answer in.
    void report(quint64 serial, const QStringList &formats, const QStringList &coming)
    {
        held[serial].content = [this, serial, formats, coming] {
            onContent(serial, formats, coming, serial == 0);
        };
        while (!held.empty() && held.begin()->first == reported && held.begin()->second.content) {
            Held &next = held.begin()->second;
            next.content();
            for (const auto &data : next.data)
                data();
            held.erase(held.begin());
            ++reported;
        }
    }

    void send(quint64 serial, std::function<void()> data)
    {
        if (serial < reported)
            data();
        else
            held[serial].data.push_back(std::move(data));
    }

    xcb_connection_t *const c;
    const xcb_window_t root;
    const std::uint8_t fixesEvent;
    const int stopRequest; // written to end the thread
    xcb_atom_t CLIPBOARD = XCB_NONE, TARGETS = XCB_NONE, INCR = XCB_NONE, property = XCB_NONE;
    xcb_window_t watcher = XCB_NONE;
    xcb_window_t owner = XCB_NONE;
    xcb_window_t initialOwner = XCB_NONE;
    std::map<xcb_atom_t, QString> names;
    Transfers transfers;
    std::vector<xcb_window_t> spare;
    quint64 serials = 0;  // changes seen, the one before start included
    quint64 reported = 0; // contents reported
    std::map<quint64, Held> held;

    std::thread thread;
};

std::unique_ptr<X11Clipboard> X11Clipboard::connect(Wanted wanted, QObject *parent)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    std::unique_ptr<Connection> connection = Connection::open();
    if (!connection)
        return nullptr;
    std::unique_ptr<X11Clipboard> clipboard(new X11Clipboard(parent));
    X11Clipboard *self = clipboard.get();
    connection->wanted = std::move(wanted);
    connection->onContent = [self](quint64 serial, QStringList formats, QStringList coming,
                                   bool initial) {
        QMetaObject::invokeMethod(
            self, [=] { self->contentChanged(serial, formats, coming, initial); },
            Qt::QueuedConnection);
    };
    connection->onData = [self](quint64 serial, QString format, std::optional<QByteArray> data) {
        QMetaObject::invokeMethod(
            self, [=] { self->dataArrived(serial, format, data); }, Qt::QueuedConnection);
    };
    clipboard->connection = std::move(connection);
    clipboard->connection->start();
    return clipboard;
}

X11Clipboard::X11Clipboard(QObject *parent) : ClipboardSource(parent) {}

X11Clipboard::~X11Clipboard()
{
    if (connection)
        connection->stop();
}

QStringList X11Clipboard::formats() const
{
    return current ? current->formats : QStringList();
}

void X11Clipboard::contentChanged(quint64 serial, const QStringList &formats,
                                  const QStringList &coming, bool initial)
{
    if (current && !current->waiting.empty())
        earlier[current->serial] = current;
    current = std::make_shared<Content>();
    current->serial = serial;
    current->formats = formats;
    current->coming = QSet<QString>(coming.begin(), coming.end());
    if (!initial)
        noteChange(connection->listening);
}

void X11Clipboard::dataArrived(quint64 serial, const QString &format,
                               std::optional<QByteArray> data)
{
    std::shared_ptr<Content> content;
    if (current && current->serial == serial) {
        content = current;
    } else if (const auto found = earlier.find(serial); found != earlier.end()) {
        content = found->second;
    } else {
        return;
    }
    const bool awaited = content->coming.remove(format); // not discarded
    std::vector<ReadDone> readers;
    const auto [first, last] = content->waiting.equal_range(format);
    for (auto it = first; it != last; ++it)
        readers.push_back(std::move(it->second));
    content->waiting.erase(first, last);
    if (readers.empty() && content == current && awaited)
        content->arrived[format] = std::move(data);
    for (const ReadDone &done : readers)
        done(data);
    if (content != current && content->waiting.empty())
        earlier.erase(serial);
}

void X11Clipboard::read(const QString &format, ReadDone done)
{
    if (!current) {
        done(std::nullopt);
        return;
    }
    // Each format's data is read once: it is let go of as it is handed over.
    if (const auto found = current->arrived.find(format); found != current->arrived.end()) {
        std::optional<QByteArray> data = std::move(found->second);
        current->arrived.erase(found);
        done(std::move(data));
    } else if (current->coming.contains(format)) {
        current->waiting.emplace(format, std::move(done));
    } else {
        done(std::nullopt);
    }
}

void X11Clipboard::discard(const QString &format)
{
    if (!current)
        return;
    current->arrived.erase(format);
    current->coming.remove(format);
}

void X11Clipboard::setListening(bool value)
{
    connection->listening = value;
}
