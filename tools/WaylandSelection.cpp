/*
 * Sets the Wayland clipboard through a data control protocol whose calls all go through the static
 * functions of the template parameter P. offer does its work through post: it creates a source,
 * lists the formats, records a Served entry keyed by the source pointer and makes the source the
 * selection. Compositor callbacks then find that entry by the same pointer, either to answer a
 * request for data (send) or to drop it once replaced (cancelled). The destructor stops the
 * connection, then joins the writer threads, and only then destroys what they and the callbacks
 * use.
 */
#include "tools/WaylandSelection.h"

#include "platform/WaylandDataControl.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// How long a reader may leave the data it asked for unread.
constexpr int kReaderSilenceMs = 5000;

template <class P>
class DataControlSetter final : public WaylandSelection, public DataControlConnection
{
public:
    DataControlSetter(wl_display *display, wl_seat *seat, typename P::Manager *manager)
        : DataControlConnection(display, seat), manager(manager),
          device(P::getDevice(manager, seat))
    {
        // The device listener is set before start(), so the device's first events already find it.
        P::listen(device, &deviceListener, this);
        start();
    }

    ~DataControlSetter() override
    {
        stop();
        // Writer threads read stopWriters through d, so each must be joined here, while the object
        // is still whole.
        stopWriters = true;
        for (std::thread &writer : writers)
            writer.join();
        for (auto &[source, served] : sources) {
            P::destroy(source);
            // Pipes held open for Silent sources still alive at this point are closed with them.
            for (const int fd : served.held)
                ::close(fd);
        }
        // The device is null once finished ran; the manager stays until here.
        if (device)
            P::destroy(device);
        P::destroy(manager);
    }

    void offer(const Content &content, Writing writing, int delayMs) override
    {
        // content is captured by value because the lambda runs later, after the caller's argument
        // may be gone.
        post([this, content, writing, delayMs] {
            // After finished there is no seat, so the offer is dropped without creating a source.
            if (!device)
                return;
            Source *source = P::createSource(manager);
            P::listen(source, &sourceListener, this);
            for (const auto &[type, bytes] : content)
                P::offer(source, type.toUtf8().constData());
            sources[source] = {content, writing, delayMs, {}};
            P::setSelection(device, source);
        });
    }

private:
    using Offer = typename P::Offer;
    using Device = typename P::Device;
    using Source = typename P::Source;

    static DataControlSetter *self(void *data) { return static_cast<DataControlSetter *>(data); }

    static void dataOffer(void *, Device *, Offer *) {}

    // The device tells of every selection, ours too: nothing here reads
    // them.
    static void dropOffer(void *, Device *, Offer *offer)
    {
        if (offer)
            P::destroy(offer);
    }

    static void finished(void *data, Device *)
    {
        // The seat went away: nothing more can be copied to it.
        DataControlSetter *d = self(data);
        P::destroy(d->device);
        d->device = nullptr;
    }

    // Another client asks for data of ours: written whole, then the pipe is
    // closed.
    static void send(void *data, Source *source, const char *type, int fd)
    {
        DataControlSetter *d = self(data);
        // operator[] creates a default entry for an unknown source: Whole with no content, so the
        // pipe is closed with nothing written.
        Served &served = d->sources[source];
        if (served.writing == Writing::Silent) {
            // The fd stays open until cancelled or the destructor closes it.
            served.held.append(fd);
            return;
        }
        for (const auto &[offered, bytes] : served.content) {
            // Only the first offered format equal to the asked type is written; with no match the
            // loop ends and the pipe is closed empty.
            if (offered != QString::fromUtf8(type))
                continue;
            if (served.writing != Writing::Whole) {
                // Written on a thread of its own, as the reader takes it.
                d->writers.emplace_back(
                    [d, fd, data = bytes, writing = served.writing, delay = served.delayMs] {
                        const auto until =
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
                        // The delay is waited in 10 ms steps, so setting stopWriters ends it
                        // early.
                        while (!d->stopWriters && std::chrono::steady_clock::now() < until)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        do {
                            // Endless writes the data again until a write fails, which happens
                            // once the reader closes its end; main in clipbench ignores SIGPIPE,
                            // so that failure returns an error instead of ending the program.
                            if (::write(fd, data.constData(), data.size()) < 0)
                                break;
                        } while (writing == Writing::Endless && !d->stopWriters);
                        ::close(fd);
                    });
                // The thread now owns fd and closes it itself.
                return;
            }
            // A reader that stops reading is given up after a while: the
            // setter must still end when asked to.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            // For 200,000 bytes and a pipe that takes 65,536 at a time, each short write is
            // followed by a poll of up to 5 s for room; a zero write, another error or a poll
            // timeout gives up.
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t written = ::write(fd, bytes.constData() + at, bytes.size() - at);
                if (written > 0) {
                    at += written;
                    continue;
                }
                pollfd writable = {fd, POLLOUT, 0};
                if (written < 0 && errno == EAGAIN && ::poll(&writable, 1, kReaderSilenceMs) > 0)
                    continue;
                break;
            }
            break;
        }
        ::close(fd);
    }

    // Another selection took the place of ours.
    static void cancelled(void *data, Source *source)
    {
        DataControlSetter *d = self(data);
        // As in send, operator[] makes an entry if the source is unknown, and erase then removes
        // it.
        for (const int fd : d->sources[source].held)
            ::close(fd);
        d->sources.erase(source);
        P::destroy(source);
    }

    // The function order must match the fields of the listener types; dropOffer fills both the
    // second and the fourth device slot.
    static constexpr typename P::SourceListener sourceListener = {&DataControlSetter::send,
                                                                  &DataControlSetter::cancelled};
    static constexpr typename P::DeviceListener deviceListener = {
        &DataControlSetter::dataOffer, &DataControlSetter::dropOffer, &DataControlSetter::finished,
        &DataControlSetter::dropOffer};

    typename P::Manager *const manager;
    Device *device;
    struct Served {
        Content content;
        Writing writing = Writing::Whole;
        int delayMs = 0;
        QList<int> held; // requests left unanswered
    };
    std::map<Source *, Served> sources;
    std::vector<std::thread> writers; // for slow and endless writing
    std::atomic<bool> stopWriters{false};
};

} // namespace

std::unique_ptr<WaylandSelection> WaylandSelection::connect()
{
    return connectDataControl<WaylandSelection, DataControlSetter>();
}
