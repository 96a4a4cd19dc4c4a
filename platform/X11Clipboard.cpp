#include "platform/X11Clipboard.h"

#include "platform/XcbDisplay.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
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

// How many transfers may be under way at once; a burst of copies beyond
// that gives up the oldest.
constexpr std::size_t kMaxTransfers = 32;

// How long an owner that took the clipboard again may leave the request
// about its earlier copy unanswered before it is asked about the newer one
// all the same.
constexpr std::chrono::milliseconds kOwnerBusy(5000);

} // namespace

class X11Clipboard::Connection
{
public:
    static std::unique_ptr<Connection> open(X11Clipboard *self, const QStringList &known,
                                            Wanted wanted)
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
        return std::unique_ptr<Connection>(
            new Connection(self, c, display.root, fixes->first_event, known, std::move(wanted)));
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
    Connection(X11Clipboard *self, xcb_connection_t *c, xcb_window_t root, std::uint8_t fixesEvent,
               const QStringList &knownFormats, Wanted wanted)
        : self(self), wanted(std::move(wanted)), c(c), root(root), fixesEvent(fixesEvent),
          stopRequest(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        CLIPBOARD = internAtom(c, "CLIPBOARD");
        TARGETS = internAtom(c, "TARGETS");
        INCR = internAtom(c, "INCR");
        property = internAtom(c, "GRABNOTE_SELECTION");
        // The formats the program knows, interned once: an owner's list is
        // compared with them, and no other name is ever asked of the server.
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const QString &format : knownFormats) {
            const QByteArray name = format.toLatin1();
            cookies.push_back(xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.constData()));
        }
        for (qsizetype i = 0; i < knownFormats.size(); ++i) {
            const Reply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(c, cookies[std::size_t(i)], nullptr));
            if (reply && !known.count(reply->atom))
                known[reply->atom] = knownFormats[i];
        }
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
        bool started = false;   // its first request went to the owner
        bool asking = false;    // a request is with the owner, not answered yet
        bool abandoned = false; // given up; kept only until the owner answers
        bool targets = true;    // asking for the formats offered
        xcb_atom_t target = XCB_NONE;
        QString format; // the one asked for now
        QList<std::pair<xcb_atom_t, QString>> queue;
        bool incr = false;
        QByteArray data;
        Clock::time_point lastHeard;
    };
    using Transfers = std::map<xcb_window_t, Transfer>;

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
            if (notice->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER)
                ownerGone(owner);
            ownerChanged(notice->owner, notice->selection_timestamp);
        } else if (type == XCB_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            const auto it = transfers.find(notify->requestor);
            if (it == transfers.end() || !answers(it->second, *notify))
                return;
            if (it->second.abandoned) {
                forget(it);
                startWaiting();
            } else {
                answered(it, notify->property != XCB_NONE);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            const auto it = transfers.find(notify->window);
            if (it != transfers.end() && it->second.asking && it->second.incr &&
                notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE)
                pieceArrived(it);
        } else if (type == XCB_DESTROY_NOTIFY) {
            ownerGone(reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window);
        }
    }

    // Whether a notice is the answer to the request a transfer is waiting
    // for: an owner that answers twice, or late, or for another request,
    // is not heard.
    bool answers(const Transfer &transfer, const xcb_selection_notify_event_t &notify) const
    {
        return transfer.asking && !transfer.incr && notify.selection == CLIPBOARD &&
               notify.target == transfer.target &&
               (notify.property == property || notify.property == XCB_NONE) &&
               (notify.time == transfer.time || notify.time == XCB_CURRENT_TIME);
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
            giveUp(oldest, false);
        }
        // Told when the owner's window goes, whoever owns the clipboard then.
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, newOwner, XCB_CW_EVENT_MASK, &events);
        Transfer &transfer = transfers[newWindow()];
        transfer.serial = serial;
        transfer.owner = newOwner;
        transfer.time = time;
        startWaiting();
    }

    // The transfers whose owner is free start, the oldest first.
    void startWaiting()
    {
        std::vector<Transfers::iterator> waiting;
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (!it->second.started)
                waiting.push_back(it);
        }
        std::sort(waiting.begin(), waiting.end(),
                  [](const auto &a, const auto &b) { return a->second.serial < b->second.serial; });
        for (const auto &it : waiting) {
            if (!busy(it->second.owner)) {
                it->second.started = true;
                ask(it, TARGETS, QString());
            }
        }
    }

    bool busy(xcb_window_t ownerWindow) const
    {
        return std::any_of(transfers.begin(), transfers.end(), [&](const auto &entry) {
            return entry.second.owner == ownerWindow && entry.second.asking;
        });
    }

    void ask(Transfers::iterator it, xcb_atom_t target, const QString &format)
    {
        Transfer &transfer = it->second;
        transfer.asking = true;
        transfer.incr = false;
        transfer.data.clear();
        transfer.target = target;
        transfer.format = format;
        transfer.lastHeard = Clock::now();
        xcb_convert_selection(c, it->first, CLIPBOARD, target, property, transfer.time);
    }

    // Reads what the owner put on a transfer's window, deleting it (which
    // asks for the next piece of large data). Null when the owner put more
    // than the copy limit allows.
    std::optional<QByteArray> takeProperty(xcb_window_t window, std::size_t already, bool *incr)
    {
        const qint64 room = std::max<qint64>(0, self->copyLimit - qint64(already));
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c,
            xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             std::uint32_t(std::min<qint64>(room / 4 + 1, UINT32_MAX / 4))),
            nullptr));
        if (!reply)
            return QByteArray();
        const int length = xcb_get_property_value_length(reply.reply);
        if (reply->bytes_after > 0 || length > room)
            return std::nullopt;
        if (incr)
            *incr = reply->type == INCR;
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.reply)), length);
    }

    // The owner answered the request of a transfer: with the data, its first
    // piece to come, or a refusal.
    void answered(Transfers::iterator it, bool given)
    {
        Transfer &transfer = it->second;
        transfer.lastHeard = Clock::now();
        if (!given) {
            done(it, std::nullopt);
            return;
        }
        bool incr = false;
        std::optional<QByteArray> data = takeProperty(it->first, 0, &incr);
        if (!data) {
            tooLarge(it);
        } else if (incr) {
            // Deleting the property (done by reading it) asked for the first
            // piece. Room for the most a copy may bring, taken once: the
            // pieces go in without the data ever being moved or its room
            // doubled past the limit (pages not written to cost nothing).
            // Where the system will not promise that much, it grows.
            transfer.incr = true;
            try {
                transfer.data.reserve(self->copyLimit);
            } catch (const std::bad_alloc &) {
            }
        } else {
            done(it, std::move(data));
        }
    }

    // A piece of a large transfer; an empty one ends it.
    void pieceArrived(Transfers::iterator it)
    {
        Transfer &transfer = it->second;
        transfer.lastHeard = Clock::now();
        const std::optional<QByteArray> piece =
            takeProperty(it->first, std::size_t(transfer.data.size()), nullptr);
        if (!piece) {
            tooLarge(it);
        } else if (piece->isEmpty()) {
            // The room left over goes back.
            transfer.data.squeeze();
            done(it, std::move(transfer.data));
        } else {
            try {
                transfer.data.append(*piece);
            } catch (const std::bad_alloc &) {
                // A text that memory cannot hold is no capture.
                giveUp(it);
            }
        }
    }

    // The current request of a transfer is over: its data, or nothing.
    void done(Transfers::iterator it, std::optional<QByteArray> data)
    {
        Transfer &transfer = it->second;
        transfer.asking = false;
        if (transfer.targets) {
            transfer.targets = false;
            QStringList formats;
            QList<xcb_atom_t> atoms;
            if (data) {
                // Each known format once, in the order offered; the rest,
                // however many, costs a look in a small table each.
                const auto *values = reinterpret_cast<const xcb_atom_t *>(data->constData());
                const std::size_t count = std::size_t(data->size()) / sizeof(xcb_atom_t);
                std::unordered_map<xcb_atom_t, bool> seen;
                for (std::size_t i = 0; i < count; ++i) {
                    const auto name = known.find(values[i]);
                    if (name == known.end() || seen[values[i]])
                        continue;
                    seen[values[i]] = true;
                    formats.append(name->second);
                    atoms.append(values[i]);
                }
            }
            QStringList coming;
            if (transfer.serial != 0 && self->listening && wanted) {
                for (const QString &format : wanted(formats)) {
                    const qsizetype at = formats.indexOf(format);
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
                self->postData(serial, format, data ? Outcome::Data : Outcome::None,
                               data.value_or(QByteArray()));
            });
        }
        next(it);
    }

    // Asks for the next format of a transfer, or ends it: then every older
    // transfer still under way is given up, since a newer copy was read.
    void next(Transfers::iterator it)
    {
        Transfer &transfer = it->second;
        if (!transfer.queue.isEmpty()) {
            const auto [target, format] = transfer.queue.takeFirst();
            ask(it, target, format);
            return;
        }
        const quint64 serial = transfer.serial;
        forget(it);
        std::vector<xcb_window_t> older;
        for (const auto &[window, other] : transfers) {
            if (other.serial < serial && !other.abandoned)
                older.push_back(window);
        }
        for (const xcb_window_t window : older)
            giveUp(transfers.find(window));
        startWaiting();
    }

    // Gives a transfer up: what it has not received is reported as none (the
    // format asked for now as too large, when that is why). A request still
    // with its owner keeps the transfer's window until the owner answers, so
    // that the owner is asked nothing more meanwhile; any other transfer
    // goes at once.
    void giveUp(Transfers::iterator it, bool waitForAnswer = true, bool tooLarge = false)
    {
        Transfer &transfer = it->second;
        if (!transfer.abandoned) {
            if (transfer.targets) {
                report(transfer.serial, {}, {});
            } else {
                const quint64 serial = transfer.serial;
                std::vector<std::pair<QString, Outcome>> lost;
                if (transfer.asking)
                    lost.emplace_back(transfer.format,
                                      tooLarge ? Outcome::TooLarge : Outcome::None);
                for (const auto &[target, format] : transfer.queue)
                    lost.emplace_back(format, Outcome::None);
                for (const auto &[format, outcome] : lost) {
                    send(serial, [this, serial, format = format, outcome = outcome] {
                        self->postData(serial, format, outcome);
                    });
                }
            }
        }
        transfer.abandoned = true;
        transfer.queue.clear();
        transfer.data = QByteArray();
        if (!waitForAnswer || !transfer.asking || transfer.incr)
            forget(it);
    }

    void tooLarge(Transfers::iterator it) { giveUp(it, false, true); }

    // A transfer's window goes, and what it received with it.
    void forget(Transfers::iterator it)
    {
        xcb_destroy_window(c, it->first);
        transfers.erase(it);
    }

    // An owner's window went: what it was still sending is lost.
    void ownerGone(xcb_window_t gone)
    {
        if (gone == XCB_NONE)
            return;
        for (auto it = transfers.begin(); it != transfers.end();) {
            const auto current = it++;
            if (current->second.owner == gone)
                giveUp(current, false);
        }
        startWaiting();
    }

    // An owner that keeps a newer copy of its own waiting and leaves the
    // request about its older one unanswered for kOwnerBusy is asked about
    // the newer one.
    bool holdsBackNewer(const Transfer &transfer) const
    {
        return transfer.asking &&
               std::any_of(transfers.begin(), transfers.end(), [&](const auto &entry) {
                   return entry.second.owner == transfer.owner && !entry.second.started;
               });
    }

    void expire()
    {
        const Clock::time_point now = Clock::now();
        std::vector<xcb_window_t> stale;
        for (const auto &[window, transfer] : transfers) {
            if (holdsBackNewer(transfer) && now >= transfer.lastHeard + kOwnerBusy)
                stale.push_back(window);
        }
        for (const xcb_window_t window : stale)
            giveUp(transfers.find(window), false);
        if (!stale.empty())
            startWaiting();
    }

    int nextTimeout() const
    {
        Clock::time_point first = Clock::time_point::max();
        for (const auto &[window, transfer] : transfers) {
            if (holdsBackNewer(transfer))
                first = std::min(first, transfer.lastHeard + kOwnerBusy);
        }
        if (first == Clock::time_point::max())
            return -1;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
        return int(std::max<decltype(wait)>(0, wait) + 1);
    }

    // Contents are reported in the order of the changes, each before its
    // data, whatever order their owners answer in.
    void report(quint64 serial, const QStringList &formats, const QStringList &coming)
    {
        held[serial].content = [this, serial, formats, coming] {
            self->postContent(serial, formats, coming, serial != 0);
        };
        while (!held.empty() && held.begin()->first == reported && held.begin()->second.content) {
            Held &first = held.begin()->second;
            first.content();
            for (const auto &data : first.data)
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

    // What is reported of one change before its content could be.
    struct Held {
        std::function<void()> content;
        std::vector<std::function<void()>> data;
    };

    X11Clipboard *const self;
    const Wanted wanted;
    xcb_connection_t *const c;
    const xcb_window_t root;
    const std::uint8_t fixesEvent;
    const int stopRequest; // written to end the thread
    xcb_atom_t CLIPBOARD = XCB_NONE, TARGETS = XCB_NONE, INCR = XCB_NONE, property = XCB_NONE;
    std::unordered_map<xcb_atom_t, QString> known;
    xcb_window_t watcher = XCB_NONE;
    xcb_window_t owner = XCB_NONE;
    xcb_window_t initialOwner = XCB_NONE;
    Transfers transfers;
    quint64 serials = 0;  // changes seen, the one before start included
    quint64 reported = 0; // contents reported
    std::map<quint64, Held> held;

    std::thread thread;
};

std::unique_ptr<X11Clipboard> X11Clipboard::connect(const QStringList &known, Wanted wanted,
                                                    QObject *parent)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    std::unique_ptr<X11Clipboard> clipboard(new X11Clipboard(parent));
    clipboard->connection = Connection::open(clipboard.get(), known, std::move(wanted));
    if (!clipboard->connection)
        return nullptr;
    clipboard->connection->start();
    return clipboard;
}

X11Clipboard::X11Clipboard(QObject *parent) : ReadAheadSource(parent) {}

X11Clipboard::~X11Clipboard()
{
    if (connection)
        connection->stop();
}
