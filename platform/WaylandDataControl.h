#pragma once

// The compositor's data-control protocols as every client of them here
// speaks them: the clipboard reader (WaylandClipboard) and the project's
// clipboard setter (tools/WaylandSelection). The layers above use
// WaylandClipboard, never this.

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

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

DATA_CONTROL_PROTOCOL(ExtProtocol, ext_data_control, 1);
// wlr-data-control from its version 2, whose devices keep the primary
// selection apart from the clipboard.
DATA_CONTROL_PROTOCOL(WlrProtocol, zwlr_data_control, 2);

// A compositor connection and the thread that serves it. Wayland objects
// are touched by that thread only, once it runs; other threads hand it work
// through a queue. The connection owns the display and the seat; the
// protocol's objects belong to the subclass, which stops the thread before
// it destroys them.
class DataControlConnection
{
public:
    DataControlConnection(wl_display *display, wl_seat *seat);
    virtual ~DataControlConnection();

    wl_display *const display;
    wl_seat *const seat;

    void start();
    // Runs work on the connection's thread.
    void post(std::function<void()> work);
    // Ends the thread; call before the connection's objects are destroyed.
    void stop();
    // Called once the events read together have been handled (by the
    // thread, and by whoever dispatches before it starts).
    virtual void dispatched() {}

protected:
    // Descriptors the thread watches besides the compositor's, and what it
    // does when one of them is ready (readable, closed or failed).
    virtual void watch(std::vector<pollfd> &) {}
    virtual void ready(const pollfd &) {}
    // The compositor closed the connection or it failed: nothing more
    // comes. Called once, on the thread, which then waits to be stopped.
    virtual void lost() {}

private:
    void serve();
    void runTasks();
    void waitForStop();

    const int wake;
    std::thread thread;
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool stopping = false; // the thread's own
};

// What the compositor named by WAYLAND_DISPLAY offers for data control: a
// connection, its first seat (a desktop has one) and one manager,
// ext-data-control-v1 else wlr-data-control. All null when there is no
// Wayland session or it lacks either (GNOME's compositor has no data
// control).
struct DataControlGlobals {
    wl_display *display = nullptr;
    wl_seat *seat = nullptr;
    ExtProtocol::Manager *ext = nullptr;
    WlrProtocol::Manager *wlr = nullptr;
};
DataControlGlobals findDataControl();

// A connection to the session's compositor as Client<ExtProtocol>, else
// Client<WlrProtocol>, made from the display, the seat and the manager and
// returned as its base Connection; null without data control.
template <class Connection, template <class> class Client>
std::unique_ptr<Connection> connectDataControl()
{
    const DataControlGlobals found = findDataControl();
    if (found.ext)
        return std::make_unique<Client<ExtProtocol>>(found.display, found.seat, found.ext);
    if (found.wlr)
        return std::make_unique<Client<WlrProtocol>>(found.display, found.seat, found.wlr);
    return nullptr;
}
