// The Wayland clipboard source against a small compositor of the test's own,
// run on a thread of its own, that offers either data-control protocol:
// which one is chosen, what is reported as a change, what is asked for and
// read.

#include "core/ClipboardCapture.h"
#include "platform/WaylandClipboard.h"

#include "ext-data-control-v1-server-protocol.h"
#include "wlr-data-control-unstable-v1-server-protocol.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <wayland-server.h>

namespace
{

// Formats and their bytes.
using Content = std::vector<std::pair<std::string, std::string>>;

class Compositor;

// How the client that copied writes what it is asked for.
enum class Writer {
    Whole,   // all at once, then closes
    Silent,  // never writes and never closes
    Endless, // writes for as long as its pipe is read
    Late,    // writes all after a delay
};

// One offer sent to a client: what it held, how its owner writes, and
// whether a later selection made it inert.
struct OfferState {
    Compositor *compositor;
    Content content;
    Writer writer;
    int delayMs;
    std::shared_ptr<bool> inert; // shared with the device, which outlives it
};

#define SERVER_PROTOCOL(Name, prefix)                                                              \
    struct Name {                                                                                  \
        static const wl_interface *manager() { return &prefix##_manager_v1_interface; }            \
        static const wl_interface *device() { return &prefix##_device_v1_interface; }              \
        static const wl_interface *offer() { return &prefix##_offer_v1_interface; }                \
        using ManagerImpl = struct prefix##_manager_v1_interface;                                  \
        using DeviceImpl = struct prefix##_device_v1_interface;                                    \
        using OfferImpl = struct prefix##_offer_v1_interface;                                      \
        static void dataOffer(wl_resource *device, wl_resource *offer)                             \
        {                                                                                          \
            prefix##_device_v1_send_data_offer(device, offer);                                     \
        }                                                                                          \
        static void offerType(wl_resource *offer, const char *type)                                \
        {                                                                                          \
            prefix##_offer_v1_send_offer(offer, type);                                             \
        }                                                                                          \
        static void selection(wl_resource *device, wl_resource *offer, bool primary)               \
        {                                                                                          \
            if (primary)                                                                           \
                prefix##_device_v1_send_primary_selection(device, offer);                          \
            else                                                                                   \
                prefix##_device_v1_send_selection(device, offer);                                  \
        }                                                                                          \
    }

SERVER_PROTOCOL(ExtServer, ext_data_control);
SERVER_PROTOCOL(WlrServer, zwlr_data_control);

void destroyResource(wl_client *, wl_resource *resource)
{
    wl_resource_destroy(resource);
}

// A device of a client, with the way to send it a selection.
struct Device {
    wl_resource *resource;
    std::function<void(const Content &, bool primary)> select;
};

class Compositor
{
public:
    // ext: offer ext-data-control; wlrVersion: offer wlr-data-control at
    // this version (0: not at all). initial: the clipboard at start.
    Compositor(bool ext, int wlrVersion, Content initial) : clipboard(std::move(initial))
    {
        display = wl_display_create();
        socket = wl_display_add_socket_auto(display);
        wl_global_create(display, &wl_seat_interface, 1, this, &Compositor::bindSeat);
        if (ext)
            wl_global_create(display, ExtServer::manager(), 1, this, &bindManager<ExtServer>);
        if (wlrVersion > 0)
            wl_global_create(display, WlrServer::manager(), wlrVersion, this,
                             &bindManager<WlrServer>);
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        wakeSource = wl_event_loop_add_fd(wl_display_get_event_loop(display), wake,
                                          WL_EVENT_READABLE, &Compositor::runTasks, this);
        thread = std::thread([this] {
            while (running) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display), 50);
                wl_display_flush_clients(display);
            }
        });
    }

    ~Compositor()
    {
        post([this] { running = false; });
        thread.join();
        stopWriters = true;
        for (std::thread &writer : writers)
            writer.join();
        for (const int fd : held)
            ::close(fd);
        wl_display_destroy_clients(display);
        wl_event_source_remove(wakeSource);
        wl_display_destroy(display);
        ::close(wake);
    }

    const char *socket = nullptr;
    std::atomic<int> receives{0};

    // Another client copies (or selects, for the primary selection).
    void copy(Content content, bool primary = false)
    {
        post([this, content, primary] {
            for (const Device &device : devices)
                device.select(content, primary);
        });
    }

    // Other clients copy one after another, all before the reader hears
    // of the first.
    void copies(std::vector<Content> contents)
    {
        post([this, contents] {
            for (const Content &content : contents) {
                for (const Device &device : devices)
                    device.select(content, false);
            }
        });
    }

    // Another client copies, and writes what it is asked for this way.
    void copyWritten(Content content, Writer writer, int delayMs = 0)
    {
        post([this, content, writer, delayMs] {
            current = {writer, delayMs};
            for (const Device &device : devices)
                device.select(content, false);
            current = {Writer::Whole, 0};
        });
    }

    // The compositor closes its connections to every client.
    void dropClients()
    {
        post([this] {
            std::vector<wl_client *> clients;
            wl_client *client;
            wl_client_for_each(client, wl_display_get_client_list(display))
                clients.push_back(client);
            for (wl_client *each : clients)
                wl_client_destroy(each);
        });
    }

private:
    static void bindSeat(wl_client *client, void *, uint32_t version, uint32_t id)
    {
        wl_resource_create(client, &wl_seat_interface, int(version), id);
    }

    template <class S>
    static void bindManager(wl_client *client, void *data, uint32_t version, uint32_t id)
    {
        static const typename S::ManagerImpl implementation = {nullptr, &getDevice<S>,
                                                               &destroyResource};
        wl_resource *manager = wl_resource_create(client, S::manager(), int(version), id);
        wl_resource_set_implementation(manager, &implementation, data, nullptr);
    }

    template <class S>
    static void getDevice(wl_client *client, wl_resource *manager, uint32_t id, wl_resource *)
    {
        static const typename S::DeviceImpl implementation = {nullptr, &destroyResource, nullptr};
        auto *self = static_cast<Compositor *>(wl_resource_get_user_data(manager));
        const int version = wl_resource_get_version(manager);
        wl_resource *device = wl_resource_create(client, S::device(), version, id);
        wl_resource_set_implementation(device, &implementation, self, &forgetDevice);
        // Whether the device's current offer was made inert.
        auto current = std::make_shared<std::shared_ptr<bool>>();
        self->devices.push_back(
            {device,
             [self, client, device, version, current](const Content &content, bool primary) {
                 auto inert = std::make_shared<bool>(false);
                 if (!primary) {
                     if (*current)
                         **current = true;
                     *current = inert;
                 }
                 self->sendOffer<S>(client, device, version, content, primary, inert);
             }});
        // A new device is told of the selection at once.
        self->devices.back().select(self->clipboard, false);
    }

    template <class S>
    void sendOffer(wl_client *client, wl_resource *device, int version, const Content &content,
                   bool primary, std::shared_ptr<bool> inert)
    {
        static const typename S::OfferImpl implementation = {&receive, &destroyResource};
        wl_resource *offer = wl_resource_create(client, S::offer(), version, 0);
        auto *state =
            new OfferState{this, content, current.first, current.second, std::move(inert)};
        wl_resource_set_implementation(offer, &implementation, state, [](wl_resource *resource) {
            delete static_cast<OfferState *>(wl_resource_get_user_data(resource));
        });
        S::dataOffer(device, offer);
        for (const auto &[type, bytes] : content)
            S::offerType(offer, type.c_str());
        S::selection(device, offer, primary);
    }

    static void receive(wl_client *, wl_resource *offer, const char *type, int32_t fd)
    {
        auto *state = static_cast<OfferState *>(wl_resource_get_user_data(offer));
        Compositor *self = state->compositor;
        ++self->receives;
        std::string bytes;
        for (const auto &[offered, data] : state->content) {
            if (offered == type && !*state->inert)
                bytes = data;
        }
        switch (state->writer) {
        case Writer::Whole:
            [[maybe_unused]] ssize_t n;
            n = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
            break;
        case Writer::Silent:
            self->held.push_back(fd);
            break;
        case Writer::Endless:
        case Writer::Late:
            self->writers.emplace_back(
                [self, fd, bytes, writer = state->writer, delay = state->delayMs] {
                    const auto until =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
                    while (!self->stopWriters && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    // Blocking writes: each ends when the reader took it or
                    // closed its end.
                    do {
                        if (::write(fd, bytes.data(), bytes.size()) < 0)
                            break;
                    } while (writer == Writer::Endless && !self->stopWriters);
                    ::close(fd);
                });
            break;
        }
    }

    static void forgetDevice(wl_resource *resource)
    {
        auto *self = static_cast<Compositor *>(wl_resource_get_user_data(resource));
        auto &devices = self->devices;
        devices.erase(std::remove_if(
                          devices.begin(), devices.end(),
                          [resource](const Device &device) { return device.resource == resource; }),
                      devices.end());
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back(std::move(task));
        }
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
    }

    static int runTasks(int fd, uint32_t, void *data)
    {
        auto *self = static_cast<Compositor *>(data);
        uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            work.swap(self->tasks);
        }
        for (auto &task : work)
            task();
        return 0;
    }

    wl_display *display;
    int wake;
    wl_event_source *wakeSource;
    std::thread thread;
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool running = true; // the compositor thread's own
    Content clipboard;   // likewise
    std::vector<Device> devices;
    std::pair<Writer, int> current{Writer::Whole, 0}; // how the offers being made are written
    std::vector<int> held;                            // pipes never written to
    std::vector<std::thread> writers;
    std::atomic<bool> stopWriters{false};
};

const std::string Utf8 = "text/plain;charset=utf-8";

// Reads a format through the source, waiting for the answer.
std::optional<QByteArray> readNow(WaylandClipboard &clipboard, const QString &format)
{
    bool done = false;
    std::optional<QByteArray> result;
    clipboard.read(format, [&](std::optional<QByteArray> bytes) {
        done = true;
        result = std::move(bytes);
    });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return QByteArray("<no answer>");
    return result;
}

} // namespace
Q_DECLARE_METATYPE(Writer)

class TestWaylandClipboard : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;

    std::unique_ptr<WaylandClipboard> connectTo(const Compositor &compositor,
                                                WaylandClipboard::Wanted wanted = {})
    {
        qputenv("WAYLAND_DISPLAY", compositor.socket);
        return WaylandClipboard::connect(std::move(wanted));
    }

    // The clipboard as the program reads it: every change taken, the texts
    // handed out in the order of the changes.
    struct Reader {
        std::unique_ptr<WaylandClipboard> clipboard;
        std::unique_ptr<ClipboardCapture> capture;
        QList<std::optional<QString>> captured;
    };
    void read(Reader &reader, const Compositor &compositor)
    {
        reader.clipboard = connectTo(compositor, &ClipboardCapture::formatsToRead);
        QVERIFY(reader.clipboard);
        reader.capture = std::make_unique<ClipboardCapture>(
            *reader.clipboard,
            [&reader](std::optional<QString> text, std::size_t) { reader.captured.append(text); });
        connect(reader.clipboard.get(), &ClipboardSource::changed, this,
                [&reader] { reader.capture->take(); });
    }

    // The read ends of pipes open in this process: the reader's (the
    // compositor's clients hold the write ends).
    static int pipesRead()
    {
        int count = 0;
        for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::System)) {
            if (!fd.symLinkTarget().contains("pipe:"))
                continue;
            QFile info("/proc/self/fdinfo/" + fd.fileName());
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : info.readAll().split('\n')) {
                if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & 3) == 0)
                    ++count;
            }
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        // A writer whose reader went away is told by its write failing.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void protocolChosen_data()
    {
        QTest::addColumn<bool>("ext");
        QTest::addColumn<int>("wlrVersion");
        QTest::addColumn<QString>("chosen"); // empty: no source
        QTest::newRow("ext preferred") << true << 2 << "ext_data_control_manager_v1";
        QTest::newRow("ext alone") << true << 0 << "ext_data_control_manager_v1";
        QTest::newRow("wlr version 2") << false << 2 << "zwlr_data_control_manager_v1";
        QTest::newRow("wlr version 1 refused") << false << 1 << "";
        QTest::newRow("no data control (GNOME)") << false << 0 << "";
    }

    void protocolChosen()
    {
        QFETCH(bool, ext);
        QFETCH(int, wlrVersion);
        QFETCH(QString, chosen);
        Compositor compositor(ext, wlrVersion, {});
        const auto clipboard = connectTo(compositor);
        QCOMPARE(clipboard ? clipboard->protocol() : QString(), chosen);
    }

    void noWaylandSession()
    {
        qunsetenv("WAYLAND_DISPLAY");
        QVERIFY(!WaylandClipboard::connect());
    }

    void changesAndReads_data()
    {
        QTest::addColumn<bool>("ext");
        QTest::newRow("ext") << true;
        QTest::newRow("wlr") << false;
    }

    void changesAndReads()
    {
        QFETCH(bool, ext);
        Compositor compositor(ext, ext ? 0 : 2, {{Utf8, "before start"}});
        QStringList offeredToWanted;
        const auto clipboard = connectTo(compositor, [&](const QStringList &offered) {
            offeredToWanted = offered; // the connection's thread; read after a change
            return QStringList{QString::fromStdString(Utf8), "x-hint"};
        });
        QVERIFY(clipboard);
        QSignalSpy changes(clipboard.get(), &ClipboardSource::changed);

        // What was there before start is no change, and was not asked for.
        QTest::qWait(200);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(compositor.receives.load(), 0);

        // A copy: reported once, its formats known, the wanted ones that are
        // offered asked for at once, the others not readable.
        compositor.copy({{"image/png", "PNG"}, {Utf8, "apr\xC3\xA8s"}, {"TEXT", "x"}});
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(clipboard->generation(), quint64(1));
        const QStringList formats{"image/png", QString::fromStdString(Utf8), "TEXT"};
        QCOMPARE(clipboard->formats(), formats);
        QCOMPARE(offeredToWanted, formats);
        QCOMPARE(compositor.receives.load(), 1);
        QCOMPARE(readNow(*clipboard, QString::fromStdString(Utf8)), QByteArray("apr\xC3\xA8s"));
        QCOMPARE(readNow(*clipboard, "image/png"), std::optional<QByteArray>());
        // A format is read once per change.
        QCOMPARE(readNow(*clipboard, QString::fromStdString(Utf8)), std::optional<QByteArray>());

        // The primary selection is no copy.
        compositor.copy({{Utf8, "selected with the mouse"}}, true);
        QTest::qWait(200);
        QCOMPARE(changes.size(), 1);

        // An emptied clipboard is a change with nothing to read.
        compositor.copy({});
        QTRY_COMPARE(changes.size(), 2);
        QCOMPARE(clipboard->formats(), QStringList());
    }

    void notListening()
    {
        Compositor compositor(true, 0, {});
        const auto clipboard =
            connectTo(compositor, [](const QStringList &offered) { return offered; });
        QSignalSpy changes(clipboard.get(), &ClipboardSource::changed);
        clipboard->setListening(false);
        compositor.copy({{Utf8, "unheard"}});
        QTRY_COMPARE(clipboard->generation(), quint64(1));
        QCOMPARE(changes.size(), 0);
        QCOMPARE(compositor.receives.load(), 0); // nothing asked for either

        clipboard->setListening(true);
        compositor.copy({{Utf8, "heard"}});
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(readNow(*clipboard, QString::fromStdString(Utf8)), QByteArray("heard"));
    }

    void aBurstIsReadWhole()
    {
        // A series of copies while the window's thread is busy: the
        // connection's thread asks for each content as it comes, before the
        // next copy makes it inert, so every one is read.
        Compositor compositor(true, 0, {});
        QList<QByteArray> read;
        const auto clipboard =
            connectTo(compositor, [](const QStringList &offered) { return offered; });
        connect(clipboard.get(), &ClipboardSource::changed, this, [&] {
            clipboard->read(QString::fromStdString(Utf8), [&](std::optional<QByteArray> bytes) {
                read.append(bytes.value_or("<none>"));
            });
        });
        for (int i = 0; i < 50; ++i) {
            compositor.copy({{Utf8, "copie " + std::to_string(i)}});
            // No event of the window's thread is handled meanwhile.
            QDeadlineTimer deadline(5000);
            while (compositor.receives < i + 1 && !deadline.hasExpired())
                QThread::msleep(1);
            QCOMPARE(compositor.receives.load(), i + 1);
        }
        QTRY_COMPARE(read.size(), 50);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(read[i], "copie " + QByteArray::number(i));
    }

    // However an older owner writes, a newer copy is read at once, and the
    // older one is given up then.
    void aNewerCopyNeverWaits_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("never writes") << Writer::Silent << 0;
        QTest::newRow("never stops") << Writer::Endless << 0;
        QTest::newRow("slow") << Writer::Late << 30000;
    }
    void aNewerCopyNeverWaits()
    {
        QFETCH(Writer, writer);
        QFETCH(int, delayMs);
        Compositor compositor(true, 0, {});
        Reader reader;
        read(reader, compositor);
        compositor.copyWritten({{Utf8, std::string(1000, 'x')}}, writer, delayMs);
        QTRY_COMPARE(compositor.receives.load(), 1);
        QTest::qWait(300);
        compositor.copy({{Utf8, "next"}});
        QTRY_COMPARE_WITH_TIMEOUT(reader.captured,
                                  (QList<std::optional<QString>>{std::nullopt, "next"}), 1000);
    }

    // An owner that takes its time is waited for, without a limit, while
    // no newer copy is made.
    void aSlowOwnerIsWaitedFor()
    {
        Compositor compositor(true, 0, {});
        Reader reader;
        read(reader, compositor);
        compositor.copyWritten({{Utf8, "lent"}}, Writer::Late, 7000);
        QTRY_COMPARE_WITH_TIMEOUT(reader.captured, QList<std::optional<QString>>{"lent"}, 10000);
    }

    // A copy larger than the limit is given up and said so; the next one is
    // read.
    void aCopyPastTheLimitIsGivenUp_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<int>("size");
        QTest::newRow("at once") << Writer::Late << 2 * 1024 * 1024;
        QTest::newRow("never ending") << Writer::Endless << 1024;
    }
    void aCopyPastTheLimitIsGivenUp()
    {
        QFETCH(Writer, writer);
        QFETCH(int, size);
        Compositor compositor(true, 0, {});
        Reader reader;
        read(reader, compositor);
        reader.clipboard->setCopyLimit(1024 * 1024);
        QSignalSpy tooLarge(reader.clipboard.get(), &ClipboardSource::tooLarge);
        compositor.copyWritten({{Utf8, std::string(std::size_t(size), 'x')}}, writer);
        QTRY_COMPARE(reader.captured.size(), 1);
        QCOMPARE(reader.captured.first().value_or("<text>").left(10), "<text>");
        QCOMPARE(tooLarge.count(), 1);
        compositor.copy({{Utf8, "after"}});
        QTRY_COMPARE(reader.captured, (QList<std::optional<QString>>{std::nullopt, "after"}));
    }

    // Thousands of copies replaced as fast as they come, after a large one
    // still being written: no more than a few pipes are open at once, and
    // the copy after the flood is read.
    void aFloodCostsNothingButTime()
    {
        Compositor compositor(true, 0, {});
        Reader reader;
        read(reader, compositor);
        const int before = pipesRead();
        compositor.copyWritten({{Utf8, std::string(15 << 20, 'x')}}, Writer::Late, 2000);
        int most = 0;
        for (int i = 1; i <= 4000; ++i) {
            compositor.copyWritten({{Utf8, "flot " + std::to_string(i)}}, Writer::Silent);
            if (i % 500 == 0) {
                // Counted once the reader has seen every copy so far.
                QTRY_COMPARE(reader.clipboard->generation(), quint64(i + 1));
                QTest::qWait(20);
                most = std::max(most, pipesRead() - before);
            }
        }
        compositor.copy({{Utf8, "after the flood"}});
        QTRY_VERIFY_WITH_TIMEOUT(
            !reader.captured.isEmpty() && reader.captured.last() == "after the flood", 10000);
        QVERIFY2(most <= WaylandClipboard::MaxTransfers,
                 qPrintable(QString("%1 pipes open").arg(most)));
        QTRY_COMPARE(pipesRead(), before);
    }

    // Copies replaced before the reader heard of them are changes with
    // nothing to read: their offers are inert, and only the newest is asked
    // for.
    void copiesAlreadyReplacedAreNotAskedFor()
    {
        Compositor compositor(true, 0, {});
        Reader reader;
        read(reader, compositor);
        compositor.copies({{{Utf8, "un"}}, {{Utf8, "deux"}}, {{Utf8, "trois"}}});
        QTRY_COMPARE(reader.captured.size(), 3);
        QCOMPARE(reader.captured,
                 (QList<std::optional<QString>>{std::nullopt, std::nullopt, "trois"}));
        QCOMPARE(compositor.receives.load(), 1);
    }

    // A connection the compositor closes is made again, and the next copy
    // is read.
    void aBrokenConnectionIsMadeAgain()
    {
        Compositor compositor(true, 0, {});
        Reader reader;
        read(reader, compositor);
        QSignalSpy lost(reader.clipboard.get(), &ClipboardSource::lost);
        compositor.copy({{Utf8, "before"}});
        QTRY_COMPARE(reader.captured, QList<std::optional<QString>>{"before"});
        compositor.dropClients();
        QTest::qWait(300);
        compositor.copy({{Utf8, "after"}});
        QTRY_COMPARE(reader.captured, (QList<std::optional<QString>>{"before", "after"}));
        QCOMPARE(lost.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWaylandClipboard)
#include "tst_waylandclipboard.moc"
