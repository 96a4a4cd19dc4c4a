/*
 * Measures how long an X window leaves _NET_WM_PING unanswered, from a State run on a thread with
 * its own display connection. run sends a ping every 100 ms tagged with a growing serial,
 * remembers when each was sent, and on every turn raises longest to the age of any ping still
 * unanswered. It then polls the connection for up to 20 ms and matches answers to pending pings by
 * their serial. longest and answers are atomic because longestMs and answered read them from the
 * caller's thread; the destructor sets stop and joins, and the loop sees stop within one turn.
 */
#include "tools/WindowPing.h"

#include "platform/XcbDisplay.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <thread>

struct WindowPing::State {
    xcb_window_t window;
    std::atomic<int> longest{0};
    std::atomic<int> answers{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void run()
    {
        using Clock = std::chrono::steady_clock;
        const XcbDisplay display = connectToDisplay();
        xcb_connection_t *c = display.connection;
        // Without a display the thread ends at once and both counts stay 0.
        if (!c)
            return;
        const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS");
        const xcb_atom_t ping = internAtom(c, "_NET_WM_PING");
        // The answer goes to the root window: Qt sends it to those told of
        // the root's structure (and to the window manager).
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, display.root, XCB_CW_EVENT_MASK, &events);
        std::uint32_t serial = 0;
        std::map<std::uint32_t, Clock::time_point> waiting;
        Clock::time_point next = Clock::now();
        const auto note = [this](Clock::duration waited) {
            const int ms =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
            if (ms > longest)
                longest = ms;
        };
        while (!stop && !xcb_connection_has_error(c)) {
            const Clock::time_point now = Clock::now();
            if (now >= next) {
                xcb_client_message_event_t message{};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = window;
                message.type = protocols;
                message.data.data32[0] = ping;
                message.data.data32[1] = ++serial; // as its time, to match the answer
                message.data.data32[2] = window;
                xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&message));
                xcb_flush(c);
                waiting[serial] = now;
                next = now + std::chrono::milliseconds(100);
            }
            // A ping sent 350 ms ago and still pending raises longest to at least 350.
            for (const auto &[sent, at] : waiting)
                note(now - at);
            pollfd watched{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&watched, 1, 20);
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                // The 0x7f mask clears the bit X sets on events delivered by SendEvent, as an
                // answer is.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                    message->type == protocols && message->data.data32[0] == ping) {
                    const auto found = waiting.find(message->data.data32[1]);
                    if (found != waiting.end()) {
                        note(Clock::now() - found->second);
                        // Answers with an unknown or already matched serial are ignored, so each
                        // ping counts once.
                        waiting.erase(found);
                        ++answers;
                    }
                }
                std::free(event);
            }
        }
        xcb_disconnect(c);
    }
};

WindowPing::WindowPing(const QString &window) : state(std::make_unique<State>())
{
    // Base 0 accepts decimal or 0x hex; text that does not parse gives window 0.
    state->window = xcb_window_t(window.toULong(nullptr, 0));
    // The thread is started only after the window is set, since run reads it.
    state->thread = std::thread([this] { state->run(); });
}

WindowPing::~WindowPing()
{
    state->stop = true;
    state->thread.join();
}

int WindowPing::longestMs() const
{
    return state->longest;
}

int WindowPing::answered() const
{
    return state->answers;
}
