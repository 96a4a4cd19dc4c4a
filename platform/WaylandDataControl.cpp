/*
 * Serves one compositor connection on a thread of its own, and finds the globals such a connection
 * is made from. post queues work under a mutex and bumps an eventfd. The serving loop polls three
 * kinds of descriptor: the display's, that eventfd, and any a subclass adds. It reads and
 * dispatches events, then calls ready for the subclass descriptors and runs the queued tasks. stop
 * posts a task that sets stopping, so the flag is written only on the thread, then joins it.
 */
#include "platform/WaylandDataControl.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

DataControlConnection::DataControlConnection(wl_display *display, wl_seat *seat)
    : display(display), seat(seat), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DataControlConnection::~DataControlConnection()
{
    ::close(wake);
    wl_seat_destroy(seat);
    wl_display_disconnect(display);
}

void DataControlConnection::start()
{
    thread = std::thread([this] { serve(); });
}

void DataControlConnection::post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    // Adds one to the eventfd's counter, making it readable. Several posts before the thread wakes
    // fold into one wakeup, and runTasks then takes every queued task.
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
}

void DataControlConnection::stop()
{
    if (!thread.joinable())
        return;
    // Works whether the thread is in the main loop or in waitForStop, since both run tasks from
    // the same queue.
    post([this] { stopping = true; });
    thread.join();
}

void DataControlConnection::serve()
{
    const int fd = wl_display_get_fd(display);
    std::vector<pollfd> watched;
    while (!stopping) {
        // The compositor went away, or a request could not be sent (no
        // descriptor left to pass a pipe with): nothing more comes, but the
        // thread stays until it is stopped.
        if (wl_display_get_error(display) != 0) {
            lost();
            waitForStop();
            return;
        }
        // A read cannot be prepared while events are already queued, so those are dispatched first
        // and the loop starts over.
        if (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
            dispatched();
            continue;
        }
        // What the compositor could not take yet goes once it can.
        const bool unsent = wl_display_flush(display) < 0 && errno == EAGAIN;
        // Index 0 is the display and index 1 is wake; watch may only append, and the loops below
        // rely on that order.
        watched.assign({{fd, short(POLLIN | (unsent ? POLLOUT : 0)), 0}, {wake, POLLIN, 0}});
        watch(watched);
        // Each successful prepare_read must end in read_events or cancel_read, even when poll
        // fails.
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        // Hang-up and error go through read_events too, so the failure is recorded on the display
        // and the check at the top of the next round finds it.
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR))
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        wl_display_dispatch_pending(display);
        dispatched();
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents)
                ready(watched[i]);
        }
        if (watched[1].revents & POLLIN)
            runTasks();
    }
}

void DataControlConnection::runTasks()
{
    std::uint64_t count;
    // Only resets the counter; its value is unused. Tasks run outside the lock, so a task may post
    // more; those wait for the next wakeup.
    [[maybe_unused]] const ssize_t read = ::read(wake, &count, sizeof count);
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(mutex);
        work.swap(tasks);
    }
    for (const auto &task : work)
        task();
}

void DataControlConnection::waitForStop()
{
    // After loss only wake is watched, so posted tasks still run, the one from stop included.
    while (!stopping) {
        pollfd watched = {wake, POLLIN, 0};
        if (::poll(&watched, 1, -1) > 0)
            runTasks();
    }
}

namespace
{

template <class P, class Manager>
void bind(wl_registry *registry, uint32_t name, const char *interface, uint32_t version,
          Manager *&manager)
{
    // Each manager is bound once, from its first global of a high enough version, and always at
    // lowestVersion.
    if (manager || std::strcmp(interface, P::managerInterface->name) != 0 ||
        version < P::lowestVersion)
        return;
    manager = static_cast<Manager *>(
        wl_registry_bind(registry, name, P::managerInterface, P::lowestVersion));
}

void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
            uint32_t version)
{
    auto *found = static_cast<DataControlGlobals *>(data);
    if (!found->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        found->seat =
            static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    bind<ExtProtocol>(registry, name, interface, version, found->ext);
    bind<WlrProtocol>(registry, name, interface, version, found->wlr);
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {&global, &globalRemove};

} // namespace

DataControlGlobals findDataControl()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return {};
    DataControlGlobals found;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &found);
    // Returns once the compositor has announced its globals, so found is complete. Destroying the
    // registry leaves the bound objects alive.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);

    // ext, where the compositor has both.
    if (found.ext && found.wlr) {
        WlrProtocol::destroy(found.wlr);
        found.wlr = nullptr;
    }
    if (found.seat && (found.ext || found.wlr)) {
        found.display = display;
        return found;
    }
    if (found.ext)
        ExtProtocol::destroy(found.ext);
    if (found.wlr)
        WlrProtocol::destroy(found.wlr);
    if (found.seat)
        wl_seat_destroy(found.seat);
    wl_display_disconnect(display);
    return {};
}
