/*
 * Owns the X11 CLIPBOARD for tests, on a Connection whose thread serves requests and can act as a
 * faulty owner. serve loops: under the mutex it handles pending X events, runs tasks in later
 * whose time has come and flushes, then polls the connection until the next task is due. own,
 * called from the caller's thread, takes the same mutex to create an owner window and claim the
 * selection. request chooses by Behaviour between no answer, a delayed answer and answer, which
 * writes the property and sends SelectionNotify. Data in pieces is kept in pieces by requestor and
 * property, and each deletion of that property by the requestor moves it on through nextPiece.
 */
#include "tools/X11Selection.h"

#include "platform/XcbDisplay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>

class X11Selection::Connection
{
public:
    // Atoms and wakeWindow are set before the thread starts, so serve uses them without the lock.
    Connection(xcb_connection_t *c, xcb_window_t root) : c(c), root(root)
    {
        CLIPBOARD = internAtom(c, "CLIPBOARD");
        TARGETS = internAtom(c, "TARGETS");
        INCR = internAtom(c, "INCR");
        ATOM = internAtom(c, "ATOM");
        wakeWindow = newWindow();
        thread = std::thread([this] { serve(); });
    }

    ~Connection()
    {
        // Sends an event to itself to wake the thread up.
        stopping = true;
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = wakeWindow;
        wake.type = ATOM;
        xcb_send_event(c, 0, wakeWindow, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&wake));
        xcb_flush(c);
        thread.join();
        xcb_disconnect(c);
    }

    // Each content is owned by a window of its own, which goes on serving
    // it once another took the clipboard, as the program that copied would
    // until it ends.
    void own(const Content &content, Behaviour behaviour, int delayMs)
    {
        // owners and the connection are shared with the serving thread, which holds this same
        // mutex.
        std::lock_guard<std::mutex> lock(mutex);
        const xcb_window_t window = newWindow();
        Owned &owned =
            owners.emplace_back(Owned{window, behaviour, std::chrono::milliseconds(delayMs), {}});
        for (const auto &[format, bytes] : content)
            owned.offered.emplace_back(internAtom(c, format.toUtf8().constData()), bytes);
        // Past 16 windows the oldest is destroyed and dropped; Slow tasks still planned for it
        // then find no owner and do nothing.
        if (owners.size() > kKept) {
            xcb_destroy_window(c, owners.front().window);
            owners.pop_front();
        }
        xcb_set_selection_owner(c, window, CLIPBOARD, XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    std::atomic<int> served{0};
    std::atomic<int> asked{0};

private:
    xcb_window_t newWindow() { return unseenWindow(c, root, XCB_EVENT_MASK_NO_EVENT); }

    void serve()
    {
        const int fd = xcb_get_file_descriptor(c);
        while (!stopping && !xcb_connection_has_error(c)) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                    handle(event);
                    std::free(event);
                }
                // What is due, in the order it was planned.
                const Clock::time_point now = Clock::now();
                // later is ordered by time, and equal times keep the order they were planned in;
                // each task is removed before it runs, so the loop's iterator stays valid whatever
                // the task does.
                while (!later.empty() && later.begin()->first <= now) {
                    const auto task = std::move(later.begin()->second);
                    later.erase(later.begin());
                    task();
                }
                xcb_flush(c);
            }
            // Example: a task due in 7.4 ms gives 7 after truncation, plus 1, so poll does not
            // wake before the task is due; with nothing planned, -1 waits for the next event.
            int timeout = -1;
            if (!later.empty())
                timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  later.begin()->first - Clock::now())
                                  .count()) +
                          1;
            pollfd watched{fd, POLLIN, 0};
            ::poll(&watched, 1, std::max(timeout, -1));
        }
    }

    using Clock = std::chrono::steady_clock;

    // What one window owns.
    struct Owned {
        xcb_window_t window;
        Behaviour behaviour;
        std::chrono::milliseconds delay;
        std::vector<std::pair<xcb_atom_t, QByteArray>> offered;
    };
    // How many windows go on serving what they owned.
    static constexpr std::size_t kKept = 16;

    // A large transfer under way, by requestor and property.
    struct Piecewise {
        xcb_window_t owner;
        Behaviour behaviour;
        std::chrono::milliseconds delay;
        xcb_atom_t target;
        QByteArray data;
        int sent = 0;
    };

    void handle(const xcb_generic_event_t *event)
    {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            request(*reinterpret_cast<const xcb_selection_request_event_t *>(event));
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            // Only deletions move a transfer on; other changes to the property are ignored.
            const auto it = pieces.find({notify->window, notify->atom});
            if (notify->state == XCB_PROPERTY_DELETE && it != pieces.end())
                nextPiece(it);
        }
    }

    void request(const xcb_selection_request_event_t &request)
    {
        // asked counts every request, TARGETS and those to unknown owners included.
        ++asked;
        const auto owned = std::find_if(owners.begin(), owners.end(),
                                        [&](const Owned &o) { return o.window == request.owner; });
        // A Silent owner sends no SelectionNotify at all, so the requestor waits.
        if (owned != owners.end() && owned->behaviour == Behaviour::Silent)
            return;
        // Slow delays only data; TARGETS is answered at once, and the task keeps the window id
        // because owners may drop the entry before the task runs.
        if (owned != owners.end() && owned->behaviour == Behaviour::Slow &&
            request.target != TARGETS) {
            const xcb_window_t window = owned->window;
            later.emplace(Clock::now() + owned->delay, [this, request, window] {
                // Answered only while the window still serves.
                const auto still = std::find_if(owners.begin(), owners.end(),
                                                [&](const Owned &o) { return o.window == window; });
                if (still != owners.end())
                    answer(request, &*still);
            });
            return;
        }
        // A request to a window not among owners is refused through answer.
        answer(request, owned == owners.end() ? nullptr : &*owned);
    }

    void answer(const xcb_selection_request_event_t &request, const Owned *owned)
    {
        // A requestor that names no property is answered in the property named like the target.
        xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        if (!owned) {
            property = XCB_NONE;
        } else if (request.target == TARGETS) {
            // The list always starts with TARGETS itself and ends with the owner's own formats.
            std::vector<xcb_atom_t> targets{TARGETS};
            if (owned->behaviour == Behaviour::ManyTargets) {
                // Formats that exist, and as many atoms that do not, other
                // ones at each answer.
                const std::vector<xcb_atom_t> &known = manyFormats();
                targets.insert(targets.end(), known.begin(), known.end());
                // The counter keeps growing across answers, so each ManyTargets answer lists
                // 50,000 values it has not listed before.
                for (std::uint32_t i = 0; i < 50'000; ++i)
                    targets.push_back(0x1000000 + unknownAtoms++);
            }
            for (const auto &[target, bytes] : owned->offered)
                targets.push_back(target);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, ATOM, 32,
                                std::uint32_t(targets.size()), targets.data());
        } else {
            const QByteArray *data = nullptr;
            // If a format was offered twice, its last data is the one served.
            for (const auto &[target, bytes] : owned->offered) {
                if (target == request.target)
                    data = &bytes;
            }
            if (!data) {
                property = XCB_NONE;
            } else if (data->size() > kPiece || owned->behaviour == Behaviour::Trickle ||
                       owned->behaviour == Behaviour::Endless) {
                // In pieces: each one once the requestor deleted the last.
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // The owner asks for property changes on the requestor's window, so the deletions
                // that move the transfer on reach it; the INCR property holds the total size.
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
                const auto size = std::uint32_t(data->size());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, INCR, 32,
                                    1, &size);
                // A new transfer to the same window and property replaces any earlier one.
                pieces[{request.requestor, property}] = {
                    owned->window, owned->behaviour, owned->delay, request.target, *data, 0};
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    request.target, 8, std::uint32_t(data->size()),
                                    data->constData());
                // Only data sent whole is counted here; data in pieces counts when its last, empty
                // piece goes.
                ++served;
            }
        }
        // SelectionNotify is sent for refusals too, with property None.
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(c);
        // Told again a little later, as a faulty owner does.
        if (owned && owned->behaviour == Behaviour::AnswerTwice) {
            // notify is captured by value; the serving loop flushes after the task.
            later.emplace(Clock::now() + std::chrono::milliseconds(2), [this, notify] {
                xcb_send_event(c, 0, notify.requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&notify));
                xcb_flush(c);
            });
        }
    }

    // 50,000 formats made up, interned once.
    const std::vector<xcb_atom_t> &manyFormats()
    {
        // All 50,000 intern requests are sent before any reply is read, and failed replies are
        // skipped, so the list may hold fewer.
        if (many.empty()) {
            std::vector<xcb_intern_atom_cookie_t> cookies;
            for (int i = 0; i < 50'000; ++i) {
                const QByteArray name = "x-grabnote-test-format-" + QByteArray::number(i);
                cookies.push_back(
                    xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.constData()));
            }
            for (const auto cookie : cookies) {
                xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
                if (reply)
                    many.push_back(reply->atom);
                std::free(reply);
            }
        }
        return many;
    }

    using Pieces = std::map<std::pair<xcb_window_t, xcb_atom_t>, Piecewise>;

    void nextPiece(Pieces::iterator it)
    {
        const auto [requestor, property] = it->first;
        Piecewise &transfer = it->second;
        // The first deletion comes after the INCR property with sent still 0, so one piece goes;
        // at the next deletion the owner and its window go instead.
        if (transfer.behaviour == Behaviour::CutShort && transfer.sent > 0) {
            // The owner goes away in the middle of the transfer.
            const xcb_window_t owner = transfer.owner;
            pieces.erase(it);
            owners.erase(std::remove_if(owners.begin(), owners.end(),
                                        [owner](const Owned &o) { return o.window == owner; }),
                         owners.end());
            xcb_destroy_window(c, owner);
            xcb_flush(c);
            return;
        }
        // After three pieces, 196,608 bytes, nothing more is written, and the transfer stays in
        // pieces.
        if (transfer.behaviour == Behaviour::Stall && transfer.sent >= 3 * kPiece)
            return;
        if (transfer.behaviour == Behaviour::Trickle) {
            // One byte, a delay after the last was taken.
            const std::pair<xcb_window_t, xcb_atom_t> key = it->first;
            // Each deletion plans one byte after the delay; sent wraps over the data, no empty
            // piece ever goes, so this transfer is never counted as served.
            later.emplace(Clock::now() + transfer.delay, [this, key] {
                // The key is looked up again because the transfer may be gone by then.
                const auto found = pieces.find(key);
                if (found == pieces.end())
                    return;
                const char byte =
                    found->second.data.at(found->second.sent % found->second.data.size());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, key.first, key.second,
                                    found->second.target, 8, 1, &byte);
                ++found->second.sent;
            });
            return;
        }
        if (transfer.behaviour == Behaviour::Endless) {
            // Enough copies for one full piece: 10 bytes repeated 6,554 times give 65,540, of
            // which 65,536 are sent; an Endless transfer never ends or counts as served.
            const QByteArray piece = transfer.data.repeated(kPiece / transfer.data.size() + 1);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, transfer.target, 8,
                                std::uint32_t(kPiece), piece.constData());
            transfer.sent += kPiece;
            return;
        }
        // For 100,000 bytes the pieces are 65,536, then 34,464, then 0; the empty piece ends the
        // transfer, and only then is it counted and erased.
        const int length = std::min<int>(kPiece, int(transfer.data.size()) - transfer.sent);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, transfer.target, 8,
                            std::uint32_t(length), transfer.data.constData() + transfer.sent);
        transfer.sent += length;
        if (length == 0) {
            ++served;
            pieces.erase(it);
        }
        xcb_flush(c);
    }

    xcb_connection_t *const c;
    const xcb_window_t root;
    xcb_atom_t CLIPBOARD, TARGETS, INCR, ATOM;
    xcb_window_t wakeWindow;
    std::deque<Owned> owners;
    std::thread thread;
    std::mutex mutex;
    std::atomic<bool> stopping{false};
    Pieces pieces;
    std::vector<xcb_atom_t> many;
    std::uint32_t unknownAtoms = 0;
    // What is planned for later, by when.
    std::multimap<Clock::time_point, std::function<void()>> later;
};

std::unique_ptr<X11Selection> X11Selection::open()
{
    const XcbDisplay display = connectToDisplay();
    // The connection is handed to Connection, which disconnects it when destroyed.
    if (!display.connection)
        return nullptr;
    return std::unique_ptr<X11Selection>(
        new X11Selection(std::make_unique<Connection>(display.connection, display.root)));
}

X11Selection::X11Selection(std::unique_ptr<Connection> connection)
    : connection(std::move(connection))
{
}

// Destroying connection runs Connection's destructor, which joins its thread before disconnecting.
X11Selection::~X11Selection() = default;

void X11Selection::own(const Content &content, Behaviour behaviour, int delayMs)
{
    connection->own(content, behaviour, delayMs);
}

int X11Selection::served() const
{
    // The counters are atomic, so they are read here without the mutex.
    return connection->served;
}

int X11Selection::asked() const
{
    return connection->asked;
}
