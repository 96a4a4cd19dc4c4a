#include "platform/WaylandClipboard.h"

#include "platform/WaylandDataControl.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>
#include <utility>

// The reader's side of the connection, on its thread: the copies being
// read, each through a pipe per format.
class WaylandClipboard::Connection : public DataControlConnection
{
public:
    Connection(wl_display *display, wl_seat *seat, const char *protocol)
        : DataControlConnection(display, seat), protocol(QString::fromLatin1(protocol))
    {
    }

    ~Connection() override
    {
        for (const auto &[fd, pipe] : pipes)
            ::close(fd);
    }

    const QString protocol;
    // Set before the thread starts.
    WaylandClipboard *self = nullptr;
    Wanted wanted;
    quint64 serials = 0;  // the serial of the next selection
    bool started = false; // the selection at start was reported

    // Closes the pipe of that format of that copy, unread.
    void letGo(quint64 serial, const QString &format)
    {
        for (const auto &[fd, pipe] : pipes) {
            if (pipe.serial == serial && pipe.format == format) {
                closePipe(fd);
                return;
            }
        }
    }

protected:
    // A new selection: its formats, whether it is still the compositor's,
    // and a way to ask its owner to write one of them into a descriptor.
    template <class Receive>
    void selected(const QStringList &formats, bool current, Receive receive)
    {
        const quint64 serial = serials++;
        if (!started) {
            // What was there before the connection: its formats, no change.
            self->postContent(serial, formats, {}, false);
            return;
        }
        QStringList coming, refused;
        if (current && self->listening && wanted && !formats.isEmpty()) {
            if (copies.size() >= std::size_t(MaxTransfers))
                giveUp(copies.begin()->first);
            for (const QString &format : wanted(formats)) {
                if (!formats.contains(format) || coming.contains(format))
                    continue;
                coming.append(format);
                const int fd = askFor(format, receive);
                if (fd < 0) {
                    refused.append(format);
                    continue;
                }
                pipes[fd] = Pipe{serial, format, {}};
                copies[serial].pipes += 1;
            }
        }
        self->postContent(serial, formats, coming, true);
        for (const QString &format : refused)
            self->postData(serial, format, Outcome::None);
    }

    void watch(std::vector<pollfd> &fds) override
    {
        // The oldest copies first: of the pipes ready together, an older
        // one is read before a newer one's end gives it up.
        std::vector<std::pair<quint64, int>> open;
        for (const auto &[fd, pipe] : pipes)
            open.emplace_back(pipe.serial, fd);
        std::sort(open.begin(), open.end());
        for (const auto &[serial, fd] : open)
            fds.push_back({fd, POLLIN, 0});
    }

    void ready(const pollfd &ready) override
    {
        if (pipes.count(ready.fd))
            readPipe(ready.fd);
    }

    void lost() override
    {
        // What was being read will not come: the reads waiting for it end.
        while (!copies.empty())
            giveUp(copies.begin()->first);
        QMetaObject::invokeMethod(self, &WaylandClipboard::reconnect, Qt::QueuedConnection);
    }

private:
    struct Pipe {
        quint64 serial;
        QString format;
        QByteArray data;
    };
    // A copy being read: how many of its pipes are open, how much came.
    struct Copy {
        int pipes = 0;
        qint64 bytes = 0;
    };

    // A pipe whose write end the owner is asked to write into; -1 when none
    // can be made. A descriptor to spare is checked for: the request
    // carries a copy of the write end, and without one the connection would
    // break.
    template <class Receive> int askFor(const QString &format, Receive &receive)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        // Only the read end: the owner writes as it would to any pipe.
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        const int spare = ::dup(ends[1]);
        if (spare < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return -1;
        }
        ::close(spare);
        receive(format, ends[1]);
        ::close(ends[1]);
        return ends[0];
    }

    // Reads what a pipe holds now (a bounded amount, so that the other
    // pipes and the compositor are served meanwhile); at its end, hands the
    // data over and closes it. Whether it was closed.
    bool readPipe(int fd)
    {
        Pipe &pipe = pipes.at(fd);
        const quint64 serial = pipe.serial;
        Copy &copy = copies[serial];
        char chunk[65536];
        for (int turn = 0; turn < 16; ++turn) {
            const ssize_t count = ::read(fd, chunk, sizeof chunk);
            if (count > 0) {
                copy.bytes += count;
                if (copy.bytes > self->copyLimit) {
                    giveUp(serial, fd);
                    return true;
                }
                try {
                    pipe.data.append(chunk, count);
                } catch (const std::bad_alloc &) {
                    giveUp(serial);
                    return true;
                }
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Written whole (or failed: nothing).
                self->postData(serial, pipe.format, count == 0 ? Outcome::Data : Outcome::None,
                               std::move(pipe.data));
                closePipe(fd);
                return true;
            } else if (errno == EAGAIN) {
                return false;
            }
        }
        return false;
    }

    // Closes one pipe; a copy whose pipes are all closed has been read, and
    // every older one still open is given up, unless its pipes hold all
    // their data by now.
    void closePipe(int fd)
    {
        const quint64 serial = pipes.at(fd).serial;
        ::close(fd);
        pipes.erase(fd);
        if (--copies[serial].pipes > 0)
            return;
        copies.erase(serial);
        while (!copies.empty() && copies.begin()->first < serial) {
            const quint64 older = copies.begin()->first;
            std::vector<int> open;
            for (const auto &[each, pipe] : pipes) {
                if (pipe.serial == older)
                    open.push_back(each);
            }
            bool whole = true;
            for (const int each : open)
                whole = pipes.count(each) && readPipe(each) && whole;
            if (copies.count(older) && (!whole || open.empty()))
                giveUp(older);
        }
    }

    // Gives a copy up: its pipes are closed (which ends the owner's
    // writing) and reported as giving nothing; tooLarge is the one that
    // brought too much.
    void giveUp(quint64 serial, int tooLarge = -1)
    {
        for (auto it = pipes.begin(); it != pipes.end();) {
            if (it->second.serial != serial) {
                ++it;
                continue;
            }
            self->postData(serial, it->second.format,
                           it->first == tooLarge ? Outcome::TooLarge : Outcome::None);
            ::close(it->first);
            it = pipes.erase(it);
        }
        copies.erase(serial);
    }

    std::map<int, Pipe> pipes;      // by read end
    std::map<quint64, Copy> copies; // by serial, the oldest first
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
        // Taken once the events read with it are handled: a newer selection
        // among them has replaced it already, and the compositor answers
        // for a replaced offer with nothing. Under a flood of copies only
        // the newest of each read is asked for, which keeps the connection
        // as quick as the compositor.
        DataControl *d = self(data);
        if (d->newest)
            d->take(*d->newest, false);
        d->newest = offer;
    }

public:
    void dispatched() override
    {
        if (newest)
            take(*std::exchange(newest, std::nullopt), true);
    }

private:
    // A selection reported; asked for at once if it is the current one.
    void take(Offer *offer, bool current)
    {
        const QStringList formats = offer ? pending[offer] : QStringList();
        pending.erase(offer);
        selected(formats, current, [offer](const QString &format, int fd) {
            P::receive(offer, format.toUtf8().constData(), fd);
        });
        // The pipes stay open when the offer goes: the owner writes into
        // them still.
        if (offer)
            P::destroy(offer);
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
    std::optional<Offer *> newest; // the selection not taken yet (null: none)
};

} // namespace

std::unique_ptr<WaylandClipboard> WaylandClipboard::connect(Wanted wanted, QObject *parent)
{
    std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard(std::move(wanted), parent));
    if (!clipboard->open())
        return nullptr;
    return clipboard;
}

WaylandClipboard::WaylandClipboard(Wanted wanted, QObject *parent)
    : ReadAheadSource(parent), wanted(std::move(wanted)), retry(new QTimer(this))
{
    retry->setSingleShot(true);
    retry->setInterval(1000);
    QObject::connect(retry, &QTimer::timeout, this, &WaylandClipboard::reconnect);
}

WaylandClipboard::~WaylandClipboard() = default;

bool WaylandClipboard::open()
{
    std::unique_ptr<Connection> fresh = connectDataControl<Connection, DataControl>();
    if (!fresh)
        return false;
    fresh->self = this;
    fresh->wanted = wanted;
    fresh->serials = nextSerial;
    // The device announces the content that was there before: that is no
    // change.
    wl_display_roundtrip(fresh->display);
    fresh->dispatched();
    fresh->started = true;
    connection = std::move(fresh);
    connection->start();
    return true;
}

void WaylandClipboard::reconnect()
{
    if (connection) {
        connection->stop();
        nextSerial = connection->serials;
        connection.reset();
    }
    if (open()) {
        tries = 0;
    } else if (++tries < ReconnectTries) {
        retry->start();
    } else {
        emit lost();
    }
}

void WaylandClipboard::setListening(bool value)
{
    ReadAheadSource::setListening(value);
    if (value && !connection && !retry->isActive()) {
        tries = 0;
        reconnect();
    }
}

QString WaylandClipboard::protocol() const
{
    return connection ? connection->protocol : QString();
}

void WaylandClipboard::letGo(quint64 serial, const QString &format)
{
    // Closing the pipe ends the owner's write, however large the data.
    if (connection)
        connection->post([c = connection.get(), serial, format] { c->letGo(serial, format); });
}
