/*
 * Runs the program and the desktop around it for end-to-end tests, through outside tools whose
 * text output it reads: xdotool, wmctrl, gdbus, swaymsg, xclip or wl-copy, trayer, a Python AT-SPI
 * reader and Orca. runTool is the common path: it discards the tool's errors, stops it at a
 * deadline and returns its standard output, and startAsTestUser gives each child the test user's
 * identity when the test runs as root. ProgramRun copies the built program into a folder of its
 * own and starts it there. AccessibilityBus changes this process's environment so that programs
 * started later use its buses. ScreenReader turns Orca's speech log into a list of utterances.
 */
#include "tests/e2e/DesktopDriver.h"

#include "platform/XcbDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace
{

// Read once as the program starts; empty means that every child runs as the test itself.
const QByteArray testUser = qgetenv("GRABNOTE_TEST_USER");

// The environment a process will start with, to be changed.
QProcessEnvironment environmentOf(const QProcess &process)
{
    const QProcessEnvironment set = process.processEnvironment();
    // A process with no environment set yet reports an empty one, so changes start from the
    // system's environment rather than replacing it with only the inserted variables.
    return set.isEmpty() ? QProcessEnvironment::systemEnvironment() : set;
}

bool switchesUser()
{
    // Switching takes both a named test user and an effective user id of 0, since only root may
    // change identity.
    return !testUser.isEmpty() && ::geteuid() == 0;
}

// A copy of a built program in a folder of the test user's: the build
// folder may be out of that user's reach.
QString reachable(const QString &program)
{
    if (!switchesUser())
        return program;
    // Static, so one folder serves every call in the run; a copy made once is found by later calls
    // of the same file name.
    static QTemporaryDir folder(QDir::tempPath() + "/grabnote-tools-XXXXXX");
    const QString copy = folder.path() + "/" + QFileInfo(program).fileName();
    if (!QFileInfo::exists(copy)) {
        QFile::copy(program, copy);
        // The whole folder goes to the test user, so that the copy can be reached and run as that
        // user.
        giveToTestUser(folder.path());
    }
    return copy;
}

} // namespace

void startAsTestUser(QProcess &process)
{
    if (!switchesUser())
        return;
    // An account that does not exist ends the whole test run.
    const passwd *account = ::getpwnam(testUser.constData());
    if (!account)
        qFatal("no user %s", testUser.constData());
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;
    QProcessEnvironment environment = environmentOf(process);
    environment.insert("HOME", environment.value("XDG_RUNTIME_DIR"));
    environment.insert("USER", QString::fromLocal8Bit(testUser));
    process.setProcessEnvironment(environment);
    // Runs in the child between fork and exec: the extra groups go first, then the group, then the
    // user, since after setuid the group can no longer be changed. Any failure exits with 127
    // before exec, so the tool never runs as root.
    process.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(127);
    });
}

void giveToTestUser(const QString &path)
{
    if (switchesUser())
        QProcess::execute("chown", {"-R", QString::fromLocal8Bit(testUser), path});
}

// A tool that outlives timeoutMs is killed and gives an empty string, the same as a tool that
// printed nothing.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess tool;
    tool.setStandardErrorFile(QProcess::nullDevice());
    // XWayland lets only the desktop's user in.
    startAsTestUser(tool);
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString busCall(const QString &destination, const QString &path, const QString &method,
                const QStringList &arguments, int timeoutSeconds)
{
    // gdbus gets its own timeout and runTool two seconds more, so gdbus can give up first: 5
    // seconds give --timeout 5 and a wait of 7000 ms.
    return runTool("gdbus",
                   QStringList{"call", "--session", "--dest", destination, "--object-path", path,
                               "--timeout", QString::number(timeoutSeconds), "--method", method} +
                       arguments,
                   (timeoutSeconds + 2) * 1000)
        .trimmed();
}

QString busProperty(const QString &destination, const QString &path, const QString &interface,
                    const QString &name)
{
    // The answer is gdbus's text for the variant it got, trimmed.
    return busCall(destination, path, "org.freedesktop.DBus.Properties.Get", {interface, name});
}

// A private session bus, whose --print-address=1 writes its address as the first line of its
// standard output.
AccessibilityBus::AccessibilityBus()
{
    // The launcher leads a process group of its own, with the bus it starts
    // and the registry that bus starts, all ended together.
    sessionBus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // Without an address within Patience the constructor returns with the environment untouched
    // and ready not set.
    if (!sessionBus.waitForReadyRead(Patience))
        return;
    const QByteArray address = sessionBus.readLine().trimmed();
    // Set in this process's environment, so every program started afterwards inherits it;
    // replacedBus tells the destructor to undo it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    replacedBus = true;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // setsid makes the launcher lead a new process group, which the destructor's kill of the
    // negative id reaches as a whole.
    launcher.setChildProcessModifier([] { ::setsid(); });
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    launcher.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
    if (!launcher.waitForStarted())
        return;
    // The accessibility bus's address, once the launcher has it.
    ready = QTest::qWaitFor(
        [] {
            return runTool("gdbus", {"call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                     "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"})
                .contains("unix:");
        },
        Patience);
}

AccessibilityBus::~AccessibilityBus()
{
    // Undone in reverse: the environment first, then the launcher's group, then the session bus
    // they used.
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    // Programs started after this one go back to the bus they had.
    if (replacedBus) {
        if (formerBus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", formerBus);
    }
    if (launcher.state() == QProcess::Running) {
        ::kill(-pid_t(launcher.processId()), SIGTERM);
        launcher.waitForFinished();
    }
    sessionBus.terminate();
    sessionBus.waitForFinished();
}

QString readOverAtSpi(const QStringList &arguments)
{
    // Run like every other tool: as the test user, with its errors discarded.
    return runTool("/usr/bin/python3", QStringList{ATSPI_READER} + arguments);
}

AtSpiReader::AtSpiReader()
{
    // The serving reader stays up and answers requests made by ask, one at a time.
    reader.start("/usr/bin/python3", {ATSPI_READER, "serve"});
}

AtSpiReader::~AtSpiReader()
{
    reader.kill();
    reader.waitForFinished();
}

// A request is one line of tab-separated arguments; the answer is the lines that follow up to a
// line "end N". Only "end 0" gives the lines gathered; any other code, a reader that ended, or
// Patience run out give an empty string.
QString AtSpiReader::ask(const QStringList &arguments)
{
    reader.write((arguments.join('\t') + '\n').toUtf8());
    QString answer;
    for (QDeadlineTimer deadline(Patience); !deadline.hasExpired();) {
        // Waits 100 ms at a time, so that a reader that has ended is noticed before the deadline.
        if (!reader.canReadLine() && !reader.waitForReadyRead(100)) {
            if (reader.state() != QProcess::Running)
                break;
            continue;
        }
        const QString line = QString::fromUtf8(reader.readLine());
        if (line.startsWith("end "))
            return line.trimmed() == "end 0" ? answer : QString();
        answer += line;
    }
    return {};
}

namespace
{

// Clicks the middle of a box that the reader gave as "X Y WIDTH HEIGHT".
bool clickInside(const QString &said)
{
    // Only the first line counts: "10 20 30 40" gives a box at (10, 20) of 30 x 40, whose centre
    // by QRect's rules is (24, 39), where the click goes.
    const QStringList numbers = said.section('\n', 0, 0).split(' ');
    if (numbers.size() != 4)
        return false;
    const QRect box(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    // A box of zero width or height, or an empty answer, gives no click and false.
    if (box.isEmpty())
        return false;
    runTool("xdotool", {"mousemove", QString::number(box.center().x()),
                        QString::number(box.center().y()), "click", "1"});
    return true;
}

} // namespace

bool clickToolButton(const QString &name)
{
    QString said;
    return QTest::qWaitFor(
               [&] {
                   // Asked again until the reader names the button or Patience runs out; said
                   // keeps the last answer for the click.
                   return !(said = readOverAtSpi({"button", name})).isEmpty();
               },
               Patience) &&
           clickInside(said);
}

// Both waits' outcomes are ignored: the minimise is sent after Patience even when the window never
// became active or was never answered.
void minimise(const QString &window)
{
    (void)QTest::qWaitFor(
        [&] { return runTool("xdotool", {"getactivewindow"}).trimmed() == window; }, Patience);
    // Qt asks for a window's activation once it handles the window's first
    // exposure, which on a busy machine may come after the window manager
    // focused it, and would undo the minimise: a ping answered says that
    // the program has handled what came before it.
    PingWatch ping(window);
    (void)QTest::qWaitFor([&] { return ping.answered() > 0; }, Patience);
    runTool("xdotool", {"windowminimize", window});
}

void clickIn(const QString &window, int button, int x, int y)
{
    // Static, so the gap is kept across every call in the test process: a click 200 ms after the
    // last one waits 400 ms first.
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < 600)
        QTest::qWait(600 - int(sinceLast.elapsed()));
    runTool("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y),
                        "click", QString::number(button)});
    sinceLast.start();
}

QString openMenu(ProgramRun &program, const QString &window, int x, int y)
{
    const QStringList before = program.shownWindows();
    // Button 3; the menu is whatever window of the program shows up that was not shown before the
    // click.
    clickIn(window, 3, x, y);
    return waitForNewWindow(program, before);
}

QString waitForNewWindow(ProgramRun &program, const QStringList &before)
{
    QString opened;
    (void)QTest::qWaitFor(
        [&] {
            for (const QString &shown : program.shownWindows()) {
                // Of several new windows, the last one listed is taken.
                if (!before.contains(shown))
                    opened = shown;
            }
            return !opened.isEmpty();
        },
        Patience);
    // Empty when no new window appeared within Patience.
    return opened;
}

namespace
{

bool menuGone(ProgramRun &program, const QString &menu)
{
    return QTest::qWaitFor([&] { return !program.shownWindows().contains(menu); }, Patience);
}

} // namespace

bool closeMenu(ProgramRun &program, const QString &menu)
{
    // The key goes to whichever window holds the keyboard focus.
    runTool("xdotool", {"key", "Escape"});
    return menuGone(program, menu);
}

QString findMenuItem(const QString &caption)
{
    QProcess reader;
    // The reader says "listening" once its listener is in place, and ends with code 0 after
    // printing the box of the item named once it hears of it.
    reader.start("/usr/bin/python3", {ATSPI_READER, "menu-item", caption});
    if (!reader.waitForStarted() || !reader.waitForReadyRead(Patience) ||
        reader.readLine().trimmed() != "listening")
        return {};
    // The program hears of the listener through the registry, in its own
    // time: until then a move in the menu is told to nobody. Down again
    // until the reader hears one; any item leads it to the one named.
    for (QDeadlineTimer deadline(Patience);
         !deadline.hasExpired() && reader.state() == QProcess::Running;) {
        // One move down, then up to a second for the reader to end, until it ends or Patience runs
        // out.
        runTool("xdotool", {"key", "Down"});
        reader.waitForFinished(1000);
    }
    if (reader.state() == QProcess::Running) {
        reader.kill();
        reader.waitForFinished();
    }
    // A reader that was killed or failed gives an empty string, which clickInside refuses.
    return reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0
               ? QString::fromUtf8(reader.readAll()).trimmed()
               : QString();
}

bool pick(ProgramRun &program, const QString &menu, const QString &caption)
{
    // No menu means failure before any lookup; after the click, success only once the menu has
    // gone.
    return !menu.isEmpty() && clickInside(findMenuItem(caption)) && menuGone(program, menu);
}

bool pickFromMenu(ProgramRun &program, const QString &window, const QString &caption, int x, int y)
{
    return pick(program, openMenu(program, window, x, y), caption);
}

bool choosePaneMenuItem(ProgramRun &program, const QString &window, const QString &caption)
{
    // The menu opened by a right-click at (300, 250) within the window.
    return pickFromMenu(program, window, caption, 300, 250);
}

bool endTheDesktopsTrayHost()
{
    // Without a positive GRABNOTE_TRAY_PID, or when the signal cannot be sent, nothing is waited
    // for.
    const qint64 host = qEnvironmentVariableIntValue("GRABNOTE_TRAY_PID");
    if (host <= 0 || ::kill(pid_t(host), SIGTERM) != 0)
        return false;
    // Gone, or a zombie until the desktop's script reaps it.
    const auto ended = [host] {
        QFile stat(QString("/proc/%1/stat").arg(host));
        // A missing stat file means the process has gone; its state follows the command name in
        // parentheses, so ") Z " marks a zombie.
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    };
    return QTest::qWaitFor(ended, Patience);
}

std::unique_ptr<QProcess> startTrayHost()
{
    auto trayer = std::make_unique<QProcess>();
    trayer->setStandardOutputFile(QProcess::nullDevice());
    trayer->setStandardErrorFile(QProcess::nullDevice());
    // A panel at the top right, 24 pixels high, that hosts the notification area.
    trayer->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                             "--height", "24", "--SetDockType", "true", "--transparent", "false"});
    // Waits for a host to own the tray's selection, but the outcome is not checked: the process is
    // returned either way.
    if (trayer->waitForStarted())
        (void)QTest::qWaitFor(trayHostPresent, Patience);
    return trayer;
}

bool trayHostPresent()
{
    // The owner of the tray's selection on the first screen, on a
    // connection of its own.
    const XcbDisplay display = connectToDisplay();
    // No display counts as no host.
    if (!display.connection)
        return false;
    // The connection is closed on every return from here on.
    const auto closed = qScopeGuard([&display] { xcb_disconnect(display.connection); });
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        display.connection,
        xcb_get_selection_owner(display.connection,
                                internAtom(display.connection, "_NET_SYSTEM_TRAY_S0")),
        nullptr);
    // A failed request, with no reply, counts as no owner.
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

namespace
{

QJsonObject swayWindow(const QJsonObject &node,
                       const std::function<bool(const QJsonObject &)> &found)
{
    // Depth first: the node itself, then its tiled children, then its floating ones; the first
    // match in that order wins, and an empty object means none.
    if (found(node))
        return node;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(children).toArray()) {
            const QJsonObject window = swayWindow(child.toObject(), found);
            if (!window.isEmpty())
                return window;
        }
    }
    return {};
}

} // namespace

QJsonObject swayWindow(const std::function<bool(const QJsonObject &)> &found)
{
    const QString tree = runTool("swaymsg", {"-t", "get_tree", "-r"});
    // Text that does not parse, as when swaymsg failed or timed out, gives an empty tree.
    return swayWindow(QJsonDocument::fromJson(tree.toUtf8()).object(), found);
}

QString swayFocused()
{
    // Empty when no node is focused or it has no name.
    return swayWindow([](const QJsonObject &node) { return node.value("focused").toBool(); })
        .value("name")
        .toString();
}

void swayFocus(const QString &title)
{
    runTool("swaymsg", {QStringLiteral("[title=\"^%1$\"] focus").arg(title)});
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be read gives "<missing>", so that a check for an empty file fails when
    // the file does not exist.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed check records the failure and returns from this function, so the write is checked
    // only for an opened file.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray settingsNaming(const QString &captureFile)
{
    // Thirteen values with the capture file fifth, then nineteen more "1" lines: 32 lines, each
    // ended by CR LF.
    QByteArrayList lines{"100", "80", "648", "400", captureFile.toUtf8(), "1", "0", "0", "0",
                         "",    "0",  "0",   "0"};
    for (int n = 0; n < 19; ++n)
        lines.append("1");
    return lines.join("\r\n") + "\r\n";
}

// path is built from the member folder when none is given, so folder must be declared before path:
// members are built in declaration order.
ProgramRun::ProgramRun(const QString &folder)
    : path(folder.isEmpty() ? this->folder.path() : folder)
{
    // Another build of the program may be tried: GRABNOTE_BINARY names it.
    // Its printing module goes beside it, as in its build.
    const QString program =
        qEnvironmentVariable("GRABNOTE_BINARY", QStringLiteral(GRABNOTE_BINARY));
    // QFile::copy leaves an existing file alone, so an earlier copy in a given folder is the one
    // that runs.
    QFile::copy(program, file("grabnote"));
    QFile::copy(QFileInfo(program).dir().filePath(QStringLiteral("grabnote-printing.so")),
                file("grabnote-printing.so"));
}

ProgramRun::~ProgramRun()
{
    // A program still running is killed, with up to five seconds to end.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool ProgramRun::start()
{
    // The environment is set before startAsTestUser, which adds HOME and USER on top of it;
    // reversed, they would be lost. The folder is handed over before the start so that the test
    // user can run the copy there.
    process.setWorkingDirectory(path);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessEnvironment(environment);
    giveToTestUser(path);
    startAsTestUser(process);
    process.start(file("grabnote"), {});
    return process.waitForStarted(Patience);
}

QString ProgramRun::waitForWindow(int timeoutMs)
{
    // The id found is kept, for closeWindow.
    return window = waitForWindowNamed(" Grabnote", timeoutMs);
}

QStringList ProgramRun::windowsNamed(const QString &title)
{
    // The title is matched whole, with only the expression's special characters escaped: "a.b (1)"
    // gives ^a\.b \(1\)$.
    const QString pid = QString::number(process.processId());
    // xdotool takes a POSIX extended expression: only its own special
    // characters are escaped (GNU reads a backslash before an apostrophe as
    // the end of the text).
    QString pattern = "^";
    for (const QChar c : title)
        pattern += (QStringLiteral(".[]{}()\\*+?^$|").contains(c) ? "\\" : "") + QString(c);
    pattern += "$";
    // With --all a window must meet every condition at once: the process, visible, and the name.
    return runTool("xdotool", {"search", "--all", "--pid", pid, "--onlyvisible", "--name", pattern})
        .split('\n', Qt::SkipEmptyParts);
}

QStringList ProgramRun::shownWindows()
{
    // Every visible window of the program, whatever its name.
    return runTool("xdotool",
                   {"search", "--pid", QString::number(process.processId()), "--onlyvisible"})
        .split('\n', Qt::SkipEmptyParts);
}

QString ProgramRun::waitForWindowNamed(const QString &title, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Polled every 100 ms; a program that has ended stops the search at once, and the result is
    // empty then or on timeout.
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        const QStringList ids = windowsNamed(title);
        if (!ids.isEmpty())
            return ids.first();
        QThread::msleep(100);
    }
    return {};
}

int ProgramRun::terminate()
{
    // The wait follows the signal, so the exit code reflects how the program handled SIGTERM.
    signal(SIGTERM);
    return waitForExit();
}

void ProgramRun::signal(int number)
{
    ::kill(pid_t(process.processId()), number);
}

QString ProgramRun::errors()
{
    // Reading drains the pipe, so what has been read is kept and added to on each call.
    stderrText += QString::fromUtf8(process.readAllStandardError());
    return stderrText;
}

int ProgramRun::closeWindow()
{
    // wmctrl asks the window manager to close the window kept by waitForWindow, as a user would.
    runTool("wmctrl", {"-i", "-c", window});
    return waitForExit();
}

int ProgramRun::waitForExit(int timeoutMs)
{
    // -1 both when the program did not end in time and when a signal ended it.
    if (!process.waitForFinished(timeoutMs))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::unique_ptr<QProcess> startClipbench(const QStringList &arguments)
{
    auto bench = std::make_unique<QProcess>();
    bench->setStandardErrorFile(QProcess::nullDevice());
    startAsTestUser(*bench);
    // The window and drag modes run on Wayland, whatever the test's own platform.
    const bool window = arguments.value(0) == "window" || arguments.value(0) == "drag";
    if (window) {
        QProcessEnvironment environment = environmentOf(*bench);
        environment.insert("QT_QPA_PLATFORM", "wayland");
        bench->setProcessEnvironment(environment);
    }
    // Started from a copy the test user can reach.
    bench->start(reachable(QStringLiteral(CLIPBENCH_BINARY)), arguments);
    // Every mode but burst, latency, ping and the window modes prints "offered" once its copy
    // stands, and the start waits up to Patience for that line.
    const bool waitsForOffer = arguments.value(0) != "burst" && arguments.value(0) != "latency" &&
                               arguments.value(0) != "ping" && !window;
    if (waitsForOffer) {
        // Line by line: what it says next stays to be read.
        for (QDeadlineTimer deadline(Patience); !deadline.hasExpired();) {
            // Read whole lines only: what comes after "offered" stays buffered for the caller.
            if (!bench->canReadLine())
                bench->waitForReadyRead(100);
            else if (bench->readLine().trimmed() == "offered")
                break;
        }
    }
    return bench;
}

std::unique_ptr<QProcess> copyUntilRead(const QByteArray &utf8)
{
    std::unique_ptr<QProcess> owner = startClipbench({"offer", "600000", QString::fromUtf8(utf8)});
    QByteArray said;
    (void)QTest::qWaitFor(
        [&] { return (said += owner->readAllStandardOutput()).contains("served"); }, Patience);
    return owner;
}

ClipboardSetter::~ClipboardSetter()
{
    // Every setter still running is killed, each with up to five seconds to end.
    for (auto &setter : setters) {
        if (setter->state() != QProcess::NotRunning) {
            setter->kill();
            setter->waitForFinished(5000);
        }
    }
}

void ClipboardSetter::copy(const QByteArray &utf8)
{
    auto setter = std::make_unique<QProcess>();
    setter->setStandardOutputFile(QProcess::nullDevice());
    setter->setStandardErrorFile(QProcess::nullDevice());
    // A display of its own overrides DISPLAY for this setter alone.
    if (!display.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        setter->setProcessEnvironment(environment);
    }
    startAsTestUser(*setter);
    // wl-copy when not bound to X11 and a Wayland display is named; both tools stay running as the
    // clipboard's owner, which is why each is kept. The text goes in on standard input, closed so
    // the tool sees its end.
    if (!x11 && qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        setter->start("wl-copy", {"--foreground"});
    else
        setter->start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
    setter->waitForStarted(Patience);
    setter->write(utf8);
    setter->closeWriteChannel();
    // Earlier setters stay running until endLast or the destructor.
    setters.push_back(std::move(setter));
}

bool ClipboardSetter::endLast()
{
    if (setters.empty())
        return false;
    // Only the newest setter is ended; the answer says whether it ended within Patience.
    setters.back()->terminate();
    return setters.back()->waitForFinished(Patience);
}

void copyTheUsualRun(ClipboardSetter &clipboard, const QString &capture)
{
    clipboard.copy("alpha");
    // Each copy is added after a blank line, with its line feeds written as CR LF: "alpha" then
    // "beta\nline 2" give "alpha\r\n\r\nbeta\r\nline 2".
    QTRY_COMPARE(fileBytes(capture), QByteArray("alpha"));
    clipboard.copy("beta\nline 2");
    QTRY_COMPARE(fileBytes(capture), QByteArray("alpha\r\n\r\nbeta\r\nline 2"));
    clipboard.copy("beta\nline 2"); // a repeat: taken once
    // The repeat adds nothing, so there is no new content to wait for; a pause stands in before
    // the next copy.
    QTest::qWait(500);
    clipboard.copy("gamma \xC3\xA9t\xC3\xA9");
    QTRY_COMPARE(fileBytes(capture), UsualRunCaptured);
}

namespace
{
// A size, in bytes, from the process's status (kB there).
qint64 statusBytes(qint64 pid, const QByteArray &field)
{
    // A line such as "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616 bytes; an unreadable file or a
    // missing field gives 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a field from matching a longer name that starts the same.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}
} // namespace

qint64 residentBytes(qint64 pid)
{
    return statusBytes(pid, "VmRSS");
}

qint64 peakResidentBytes(qint64 pid)
{
    return statusBytes(pid, "VmHWM");
}

// The pinger runs in clipbench's ping mode against the window until this object ends.
PingWatch::PingWatch(const QString &window) : pinger(startClipbench({"ping", window, "3600000"})) {}

PingWatch::~PingWatch()
{
    pinger->kill();
    pinger->waitForFinished();
}

void PingWatch::readReports()
{
    // One line every 200 ms: the last whole one counts.
    pinger->waitForReadyRead(300);
    // Waits up to 300 ms for more, then looks at the lines from the last back: "ping: 5 answered,
    // longest 40 ms" gives 5 and 40. Without a new report the earlier values stay.
    said += pinger->readAllStandardOutput();
    const QList<QByteArray> lines = said.split('\n');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch report =
            QRegularExpression("^ping: (\\d+) answered, longest (\\d+) ms$")
                .match(QString::fromLatin1(lines[i]));
        if (report.hasMatch()) {
            answers = report.captured(1).toInt();
            longest = report.captured(2).toInt();
            break;
        }
    }
    // The last piece may be an unfinished line, kept for the next read.
    said = lines.last();
}

int PingWatch::longestMs()
{
    readReports();
    return longest;
}

int PingWatch::answered()
{
    readReports();
    return answers;
}

QString PingWatch::unansweredDuring(qint64 tookMs)
{
    readReports();
    if (answers == 0)
        return "the window was never reached";
    // The bar is the larger of 100 ms and half the work's time: for 600 ms of work a ping that
    // waited 320 ms is reported, one of 250 ms is not.
    if (longest >= std::max<qint64>(100, tookMs / 2))
        return QString("a ping waited %1 ms, the work took %2 ms").arg(longest).arg(tookMs);
    return {};
}

FocusWatch::FocusWatch()
{
    // The reader's errors show in the test's own output.
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start("/usr/bin/python3", {ATSPI_READER, "focus"});
    // Ready only once the reader has started and said "listening" within Patience.
    ready = reader.waitForStarted() && reader.waitForReadyRead(Patience) &&
            reader.readLine().trimmed() == "listening";
}

FocusWatch::~FocusWatch()
{
    reader.kill();
    reader.waitForFinished();
}

QString FocusWatch::next()
{
    // The next focus report, or empty once Patience runs out or the reader has ended.
    for (QDeadlineTimer deadline(Patience); !deadline.hasExpired();) {
        if (reader.canReadLine()) {
            const QString line = QString::fromUtf8(reader.readLine()).trimmed();
            // (Blank lines come now and then from the reader's library.)
            if (!line.isEmpty())
                return line;
            continue;
        }
        if (reader.state() != QProcess::Running) {
            qWarning("The focus watch ended (exit code %d)", reader.exitCode());
            break;
        }
        reader.waitForReadyRead(100);
    }
    return {};
}

namespace
{

// Orca's preferences, read as it starts: no braille, no sound, no echo of
// the keys pressed, no synthesiser (what would be said is only logged).
// Each utterance goes to its standard output as it is said, one line each:
// the message of its "speech" log ("SPEECH OUTPUT: 'TEXT'", then the voice
// when not the default one) as a JSON array of one string.
// SIGUSR1 ends it as its own Quit command does. Its handler of SIGTERM is
// Python's, which runs only when its main loop (AT-SPI's, in C) calls back
// into Python for an event: an Orca told of nothing would not end. GLib's
// handler runs within the loop.
const char *const orcaCustomizations = R"(import json
import logging
import signal
import sys

from gi.repository import GLib

import orca.settings as settings

settings.enableBraille = False
settings.enableSound = False
settings.enableKeyEcho = False
settings.speakProgressBarUpdates = False
settings.speechServerFactory = None
settings.speechFactoryModules = []


class Utterances(logging.Handler):
    def emit(self, record):
        sys.stdout.write(json.dumps([record.getMessage()]) + "\n")
        sys.stdout.flush()


logging.getLogger("speech").addHandler(Utterances())


# The debug log written line by line, so that it tells how far it went.
from orca import debug

if debug.debugFile:
    debug.debugFile.flush()
    debug.debugFile = open(debug.debugFile.name, "a", buffering=1, encoding="utf-8")


def quit_orca():
    import pyatspi
    from orca import orca

    try:
        orca.shutdown()
    except Exception:
        # As a program's window goes, Orca has no script active for a
        # moment, which its shutdown does not expect: its loop ends all
        # the same.
        debug.printException(debug.LEVEL_SEVERE)
        pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, quit_orca)
)";

} // namespace

ScreenReader::ScreenReader(const QString &name)
    : debugPath(QStringLiteral(ARTIFACTS_DIR "/orca-%1.log").arg(name))
{
}

ScreenReader::~ScreenReader()
{
    stop();
}

bool ScreenReader::start()
{
    // Orca's preferences and the customizations it reads as it starts live in the temporary
    // folder, written anew for each start.
    const QString prefs = folder.filePath("prefs");
    if (!QDir().mkpath(prefs))
        return false;
    QFile customizations(prefs + "/orca-customizations.py");
    if (!customizations.open(QIODevice::WriteOnly) || customizations.write(orcaCustomizations) < 0)
        return false;
    customizations.close();

    // Its messages in French when the system has the locale and Orca its
    // translation.
    frenchLocale = runTool("locale", {"-a"}).split('\n').contains("fr_FR.utf8") &&
                   QFileInfo::exists("/usr/share/locale/fr/LC_MESSAGES/orca.mo");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString locale = frenchLocale ? "fr_FR.UTF-8" : "C.UTF-8";
    // LANGUAGE goes, since gettext would prefer it to LANG and LC_ALL for messages.
    environment.remove("LANGUAGE");
    environment.insert("LANG", locale);
    environment.insert("LC_ALL", locale);
    // Its settings (GSettings) and files kept to itself.
    environment.insert("GSETTINGS_BACKEND", "memory");
    // Every home points into the temporary folder, so that nothing Orca keeps outlives the test or
    // touches the user's.
    for (const char *home : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(home, folder.path());
    orca.setProcessEnvironment(environment);
    orca.setStandardErrorFile(folder.filePath("stderr"));
    orca.start("orca", {"--user-prefs", prefs, "--debug-file", debugPath});
    if (!orca.waitForStarted(Patience))
        return false;
    // Its greeting, once it listens to the programs.
    for (QDeadlineTimer deadline(Patience);
         said.isEmpty() && !deadline.hasExpired() && orca.state() == QProcess::Running;)
        readUtterances(100);
    // No greeting within Patience, or an Orca that ended, counts as a failed start, with its
    // errors in the warning.
    if (said.isEmpty())
        qWarning("Orca did not start: %s", fileBytes(folder.filePath("stderr")).constData());
    return !said.isEmpty();
}

bool ScreenReader::stop()
{
    if (orca.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(orca.processId()), SIGUSR1);
    // SIGUSR1 reaches the customizations' handler, which shuts Orca down; when it does not end
    // within Patience it is killed and the answer is false.
    if (orca.waitForFinished(Patience))
        return true;
    orca.kill();
    orca.waitForFinished();
    return false;
}

void ScreenReader::readUtterances(int waitMs)
{
    // Waits only when nothing is buffered and Orca runs; with 0 it takes what has already come.
    if (orca.bytesAvailable() == 0 && orca.state() == QProcess::Running)
        orca.waitForReadyRead(waitMs);
    pending += orca.readAllStandardOutput();
    static const QRegularExpression utterance("^SPEECH OUTPUT: '(.*)'(?: voice=\\S+)?$",
                                              QRegularExpression::DotMatchesEverythingOption);
    // Only whole lines are taken; a partial one stays in pending. A line such as ["SPEECH OUTPUT:
    // 'Save' voice=x"] adds "Save"; lines that are not an array of one string are skipped.
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        const QJsonArray message = QJsonDocument::fromJson(line).array();
        if (message.size() != 1)
            continue;
        const QRegularExpressionMatch match = utterance.match(message.first().toString());
        if (match.hasMatch())
            said.append(match.captured(1));
    }
}

int ScreenReader::mark()
{
    readUtterances(0);
    // The count so far, to pass as from to the methods that read what came after it.
    return int(said.size());
}

QStringList ScreenReader::utterancesSince(int from)
{
    readUtterances(0);
    return said.mid(from);
}

QString ScreenReader::heardSince(int from)
{
    return utterancesSince(from).join(' ');
}

bool ScreenReader::waitFor(const std::function<bool()> &heard, int timeoutMs)
{
    for (QDeadlineTimer deadline(timeoutMs);;) {
        // Reads at least once, even with a timeout of 0, and checks after every read; an Orca that
        // ended stops the wait.
        readUtterances(100);
        if (heard())
            return true;
        if (deadline.hasExpired() || orca.state() != QProcess::Running)
            return false;
    }
}

bool ScreenReader::waitToHear(const QRegularExpression &pattern, int from, int timeoutMs)
{
    // The utterances are joined with spaces, so the pattern may span several; waitToSay instead
    // needs one utterance that matches on its own.
    return waitFor([&] { return pattern.match(said.mid(from).join(' ')).hasMatch(); }, timeoutMs);
}

bool ScreenReader::waitToSay(const QRegularExpression &pattern, int from, int timeoutMs)
{
    return waitFor(
        [&] {
            for (qsizetype i = from; i < said.size(); ++i) {
                if (pattern.match(said[i]).hasMatch())
                    return true;
            }
            return false;
        },
        timeoutMs);
}
