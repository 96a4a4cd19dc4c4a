// Measures a clipboard recorder from outside, as another program that
// copies: it takes the clipboard with distinct texts and serves them, and
// watches the recorder's capture file for each text. On a Wayland session
// whose compositor has data control it copies through that, as clipboard
// tools there do; otherwise as an owner of the X11 clipboard.
//
//   clipbench latency FILE COUNT          copy COUNT texts one at a time; for
//                                         each, the time until FILE ends with it
//   clipbench burst FILE COUNT INTERVAL   copy COUNT texts INTERVAL ms apart,
//                                         then count how many reach FILE
//   clipbench offer MS TEXT [FORMAT VALUE]...
//                                         copy TEXT with further formats (a
//                                         password manager's hint, say) and
//                                         serve it for MS ms; on X11, says
//                                         "served" once a reader has it
//   clipbench raw MS HEX                  copy these bytes as plain text
//   clipbench huge MS MEGABYTES           copy a text of that size
//   clipbench mute MS TEXT                offer TEXT and never answer
//   clipbench behave MS HOW DELAY TEXT [REPEAT]
//                                         offer TEXT (REPEAT times over) and
//                                         serve it as HOW says: slow (answer
//                                         after DELAY ms), stall (three pieces,
//                                         then nothing), trickle (a byte each
//                                         DELAY ms), endless, twice (tell of
//                                         each answer twice, 2 ms apart),
//                                         manytargets
//                                         (100,000 formats: 50,000 made up, 50,000
//                                         that do not exist);
//                                         on Wayland only slow and endless
//   clipbench large FILE MEGABYTES WINDOW copy a text of that size (lines of 100
//                                         bytes); the time until FILE holds it
//                                         all, and the longest time WINDOW
//                                         left a ping unanswered meanwhile
//   clipbench ping WINDOW MS              ping WINDOW every 100 ms for MS ms, and
//                                         print every 200 ms how many pings it
//                                         answered and its longest wait
//   clipbench flood MS PERSECOND          replace the clipboard that many times
//                                         a second for MS ms, each time with a
//                                         new text
//   clipbench cut MS MEGABYTES            offer a text of that size and go
//                                         away after its first piece (X11)
//   clipbench watch MS                    read every copy for MS ms as the
//                                         recorder does (data control, else
//                                         X11), doing nothing else; print how
//                                         many distinct texts came
//   clipbench plain MS                    read every copy for MS ms as the
//                                         simplest X client does: its text
//                                         asked for at once on each new owner,
//                                         several at a time, nothing else;
//                                         print how many distinct texts came
//   clipbench stall MS                    ask for the text of every copy for MS
//                                         ms and never read it (data control)
//   clipbench window TITLE                show an empty window, to hold the
//                                         focus, until ended
//   clipbench drag TITLE COUNT PREFIX     show a window that, when pressed,
//                                         drags COUNT file names PREFIX00000,
//                                         PREFIX00001, ... (the files need not
//                                         exist); prints "dropped" each time
//
// Prints one line of figures.

#include "platform/WaylandClipboard.h"
#include "platform/X11Clipboard.h"
#include "tools/WaylandSelection.h"
#include "tools/WindowPing.h"
#include "tools/X11Selection.h"

#include "platform/XcbDisplay.h"

#include <QClipboard>
#include <QDateTime>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QRasterWindow>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <xcb/xfixes.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>

namespace
{

std::unique_ptr<WaylandSelection> wayland;
std::unique_ptr<X11Selection> x11;

using Behaviour = X11Selection::Behaviour;

// Makes this content the clipboard's, served as the owner behaves (on
// Wayland: answering, silent, slow or endless only).
void copy(const WaylandSelection::Content &content, Behaviour behaviour = Behaviour::Answer,
          int delayMs = 0)
{
    using Writing = WaylandSelection::Writing;
    if (wayland) {
        const Writing writing = behaviour == Behaviour::Silent    ? Writing::Silent
                                : behaviour == Behaviour::Slow    ? Writing::Slow
                                : behaviour == Behaviour::Endless ? Writing::Endless
                                                                  : Writing::Whole;
        wayland->offer(content, writing, delayMs);
    } else if (x11) {
        x11->own(content, behaviour, delayMs);
    } else {
        auto *data = new QMimeData;
        for (const auto &[format, bytes] : content)
            data->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
}

WaylandSelection::Content plainText(const QByteArray &utf8)
{
    if (wayland)
        return {{"text/plain;charset=utf-8", utf8}, {"text/plain", utf8}};
    if (x11)
        return {{"UTF8_STRING", utf8}, {"text/plain;charset=utf-8", utf8}, {"text/plain", utf8}};
    return {{"text/plain", utf8}};
}

// A text of that many megabytes, in lines of 100 bytes.
QByteArray hugeText(qint64 megabytes)
{
    const QByteArray line(99, 'x');
    QByteArray text;
    text.reserve(megabytes * 1024 * 1024);
    while (text.size() < megabytes * 1024 * 1024)
        text += line + '\n';
    return text;
}

QByteArray tailOf(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(qMax<qint64>(0, file.size() - bytes));
    return file.readAll();
}

// Serves the clipboard for ms ms; each, when given, is called after every
// turn.
void serve(int ms, const std::function<void()> &each = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (each)
            each();
    }
}

int latency(const QString &file, int count)
{
    QList<double> ms;
    const QByteArray run = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < count; ++i) {
        const QByteArray text = "latence " + run + " " + QByteArray::number(i);
        QElapsedTimer timer;
        timer.start();
        copy(plainText(text));
        while (!tailOf(file, text.size()).endsWith(text)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (timer.elapsed() > 5000) {
                std::printf("latency: text %d never reached the file\n", i);
                return 1;
            }
        }
        ms.append(timer.nsecsElapsed() / 1e6);
        serve(20);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("latency ms: median %.2f p95 %.2f max %.2f (%d copies)\n", ms[ms.size() / 2],
                ms[int(ms.size() * 0.95)], ms.last(), int(ms.size()));
    return 0;
}

int large(const QString &file, qint64 megabytes, const QString &window)
{
    const qint64 before = QFileInfo(file).size();
    const QByteArray text = hugeText(megabytes);
    // In the file with CR LF line breaks.
    const qint64 expected = before + (before > 0 ? 4 : 0) + text.size() + text.count('\n');
    const WindowPing ping(window);
    QElapsedTimer timer;
    timer.start();
    copy(plainText(text));
    while (QFileInfo(file).size() < expected) {
        serve(5);
        if (timer.elapsed() > 120000) {
            std::printf("large copy: never reached the file\n");
            return 1;
        }
    }
    const qint64 ms = timer.elapsed();
    serve(500);
    std::printf("large copy: %lld MB in the file after %lld ms; window unanswered %d ms at most\n",
                megabytes, ms, ping.longestMs());
    return 0;
}

int burst(const QString &file, int count, int interval)
{
    const QByteArray run = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        copy(plainText("rafale " + run + " n" + QByteArray::number(i) + " fin"));
        serve(interval);
    }
    serve(3000);
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (all.contains("rafale " + run + " n" + QByteArray::number(i) + " fin"))
            ++kept;
    }
    std::printf("burst: %d of %d texts %d ms apart reached the file\n", kept, count, interval);
    return 0;
}

int offer(int ms, const WaylandSelection::Content &content, Behaviour behaviour = Behaviour::Answer,
          int delayMs = 0)
{
    copy(content, behaviour, delayMs);
    std::printf("offered\n");
    std::fflush(stdout);
    bool told = false;
    serve(ms, [&told] {
        if (x11 && !told && x11->served() > 0) {
            std::printf("served\n");
            std::fflush(stdout);
            told = true;
        }
    });
    return 0;
}

// What the simplest clipboard reader of X11 gets: told of each new owner
// (XFixes), it asks at once for the text (UTF8_STRING) into a window of its
// own, whatever else is under way, and reads the answer when it comes (a
// text sent in pieces is not read). The yardstick for a burst of copies.
int plainWatch(int ms)
{
    const XcbDisplay display = connectToDisplay();
    xcb_connection_t *c = display.connection;
    if (!c)
        return 1;
    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!fixes || !fixes->present)
        return 1;
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_atom_t clipboard = internAtom(c, "CLIPBOARD");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    const xcb_atom_t property = internAtom(c, "CLIPBENCH_PLAIN");
    const xcb_window_t watcher = unseenWindow(c, display.root, 0);
    xcb_xfixes_select_selection_input(c, watcher, clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    xcb_flush(c);
    std::printf("watching\n");
    std::fflush(stdout);
    QSet<QByteArray> texts;
    QElapsedTimer timer;
    timer.start();
    const int fd = xcb_get_file_descriptor(c);
    while (timer.elapsed() < ms) {
        pollfd readable = {fd, POLLIN, 0};
        ::poll(&readable, 1, 50);
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
                const auto *notice = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
                const xcb_window_t window = unseenWindow(c, display.root, 0);
                xcb_convert_selection(c, window, clipboard, utf8, property,
                                      notice->selection_timestamp);
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
                if (notify->property != XCB_NONE) {
                    xcb_get_property_reply_t *reply =
                        xcb_get_property_reply(c,
                                               xcb_get_property(c, 1, notify->requestor,
                                                                notify->property, utf8, 0, 1 << 20),
                                               nullptr);
                    if (reply && xcb_get_property_value_length(reply) > 0)
                        texts.insert(
                            QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                       xcb_get_property_value_length(reply)));
                    std::free(reply);
                }
                xcb_destroy_window(c, notify->requestor);
            }
            std::free(event);
        }
        xcb_flush(c);
    }
    std::printf("watch: %d distinct texts read\n", int(texts.size()));
    xcb_disconnect(c);
    return 0;
}

// A window from which a press drags a list of file names, as a file
// manager does.
class DragSource : public QRasterWindow
{
public:
    explicit DragSource(QList<QUrl> files) : files(std::move(files)) {}

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls(files);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        std::printf("dropped\n");
        std::fflush(stdout);
    }

private:
    QList<QUrl> files;
};

} // namespace

int main(int argc, char *argv[])
{
    // A reader that goes away while served must not end the setter.
    std::signal(SIGPIPE, SIG_IGN);
    QGuiApplication app(argc, argv);
    wayland = WaylandSelection::connect();
    if (!wayland)
        x11 = X11Selection::open();
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == "latency")
        return latency(args[2], args[3].toInt());
    if (args.size() >= 4 && args[1] == "ping") {
        const WindowPing ping(args[2]);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < args[3].toInt()) {
            QThread::msleep(200);
            std::printf("ping: %d answered, longest %d ms\n", ping.answered(), ping.longestMs());
            std::fflush(stdout);
        }
        return 0;
    }
    if (args.size() >= 5 && args[1] == "large")
        return large(args[2], args[3].toLongLong(), args[4]);
    if (args.size() >= 5 && args[1] == "burst")
        return burst(args[2], args[3].toInt(), args[4].toInt());
    if (args.size() >= 4 && args[1] == "offer") {
        WaylandSelection::Content content = plainText(args[3].toUtf8());
        for (int i = 4; i + 1 < args.size(); i += 2)
            content.append({args[i], args[i + 1].toUtf8()});
        return offer(args[2].toInt(), content);
    }
    if (args.size() >= 4 && args[1] == "raw")
        return offer(args[2].toInt(), {{"text/plain", QByteArray::fromHex(args[3].toLatin1())}});
    if (args.size() >= 4 && args[1] == "huge")
        return offer(args[2].toInt(), plainText(hugeText(args[3].toLongLong())));
    if (args.size() >= 4 && args[1] == "mute" && (wayland || x11))
        return offer(args[2].toInt(), plainText(args[3].toUtf8()), Behaviour::Silent);
    if (args.size() >= 6 && args[1] == "behave" && (wayland || x11)) {
        const std::map<QString, Behaviour> hows = {
            {"slow", Behaviour::Slow},         {"stall", Behaviour::Stall},
            {"trickle", Behaviour::Trickle},   {"endless", Behaviour::Endless},
            {"twice", Behaviour::AnswerTwice}, {"manytargets", Behaviour::ManyTargets},
            {"silent", Behaviour::Silent}};
        const auto how = hows.find(args[3]);
        if (how == hows.end())
            return 2;
        const QByteArray text = args[5].toUtf8().repeated(args.size() > 6 ? args[6].toInt() : 1);
        return offer(args[2].toInt(), plainText(text), how->second, args[4].toInt());
    }
    if (args.size() >= 4 && args[1] == "flood" && (wayland || x11)) {
        QElapsedTimer timer;
        timer.start();
        const int perSecond = std::max(1, args[3].toInt());
        std::printf("offered\n");
        std::fflush(stdout);
        for (qint64 i = 0; timer.elapsed() < args[2].toInt(); ++i) {
            copy(plainText("flot " + QByteArray::number(i)));
            const qint64 due = (i + 1) * 1000 / perSecond;
            if (timer.elapsed() < due)
                serve(int(due - timer.elapsed()));
            else
                QCoreApplication::processEvents();
        }
        serve(1000);
        return 0;
    }
    if (args.size() >= 3 && args[1] == "plain" && x11)
        return plainWatch(args[2].toInt());
    if (args.size() >= 4 && args[1] == "cut" && x11)
        return offer(args[2].toInt(), plainText(hugeText(args[3].toLongLong())),
                     Behaviour::CutShort);
    // A reader of every copy's text, on the same kind of connection as the
    // recorder's.
    const QString utf8 = QString::fromLatin1(wayland ? "text/plain;charset=utf-8" : "UTF8_STRING");
    const auto reader = [utf8]() -> std::unique_ptr<ClipboardSource> {
        const auto wanted = [utf8](const QStringList &) { return QStringList{utf8}; };
        if (wayland)
            return WaylandClipboard::connect(wanted);
        return X11Clipboard::connect({utf8}, wanted);
    };
    if (args.size() >= 3 && args[1] == "stall" && wayland) {
        // Asks for each text and never reads it.
        const auto staller = reader();
        std::printf("offered\n");
        std::fflush(stdout);
        serve(args[2].toInt());
        return 0;
    }
    if (args.size() >= 3 && args[1] == "watch") {
        // What any client of the same clipboard gets, as a yardstick for
        // the recorder's figures.
        const auto watcher = reader();
        if (!watcher)
            return 1;
        QSet<QByteArray> texts;
        QObject::connect(watcher.get(), &ClipboardSource::changed, [&] {
            watcher->read(utf8, [&](std::optional<QByteArray> text) {
                if (text && !text->isEmpty())
                    texts.insert(*text);
            });
        });
        std::printf("watching\n");
        std::fflush(stdout);
        serve(args[2].toInt());
        std::printf("watch: %d distinct texts read\n", int(texts.size()));
        return 0;
    }
    if (args.size() >= 3 && args[1] == "window") {
        QRasterWindow window;
        window.setTitle(args[2]);
        window.resize(320, 200);
        window.show();
        return app.exec();
    }
    if (args.size() >= 5 && args[1] == "drag") {
        QList<QUrl> files;
        for (int i = 0; i < args[3].toInt(); ++i)
            files.append(
                QUrl::fromLocalFile(args[4] + QStringLiteral("%1").arg(i, 5, 10, QChar('0'))));
        DragSource window(files);
        window.setTitle(args[2]);
        window.resize(320, 200);
        window.show();
        return app.exec();
    }
    std::fprintf(stderr, "usage: clipbench latency FILE COUNT | burst FILE COUNT INTERVAL_MS | "
                         "large FILE MEGABYTES WINDOW | ping WINDOW MS | "
                         "offer MS TEXT [FORMAT VALUE]... | raw MS HEX | huge MS MEGABYTES | "
                         "mute MS TEXT | behave MS HOW DELAY TEXT [REPEAT] | flood MS PERSECOND | "
                         "cut MS MEGABYTES | watch MS | plain MS | stall MS | window TITLE | "
                         "drag TITLE COUNT PREFIX\n");
    return 2;
}
