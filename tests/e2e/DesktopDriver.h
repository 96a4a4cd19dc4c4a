#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

// How long a test waits for a state before it gives up. It is there to end
// a run that hangs, never to say how fast anything must be: long enough for
// a machine that other work keeps busy.
constexpr int Patience = 120000;

// Qt Test's waits for a state, that long: the state checked every 50 ms
// until it holds. What was seen last decides: a state seen is not looked at
// again (a screenshot taken once more may catch the pane between two
// drawings). A comparison that never held is made once more, to show the
// values. (Qt's own wait twice as long again before they fail, to say how
// long would have done, which is no help here.)
#define GRABNOTE_WAIT_FOR(expr)                                                                    \
    do {                                                                                           \
        const QDeadlineTimer grabnoteDeadline(Patience);                                           \
        while (!(expr) && !grabnoteDeadline.hasExpired())                                          \
            QTest::qWait(50);                                                                      \
    } while (false)
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY2(expr, message)                                                                \
    do {                                                                                           \
        bool grabnoteSeen = false;                                                                 \
        GRABNOTE_WAIT_FOR(grabnoteSeen = static_cast<bool>(expr));                                 \
        if (!QTest::qVerify(grabnoteSeen, #expr, static_cast<const char *>(message), __FILE__,     \
                            __LINE__))                                                             \
            return;                                                                                \
    } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY2(expr, "")
#define QTRY_COMPARE(expr, expected)                                                               \
    do {                                                                                           \
        bool grabnoteSeen = false;                                                                 \
        GRABNOTE_WAIT_FOR(grabnoteSeen = ((expr) == (expected)));                                  \
        if (!grabnoteSeen)                                                                         \
            QCOMPARE(expr, expected);                                                              \
    } while (false)

// On a Wayland desktop of scripts/with-wayland.sh run as root, the tested
// programs run as the desktop's user (GRABNOTE_TEST_USER): the process is
// set up to start as that user, and the files it needs are made that user's.
void startAsTestUser(QProcess &process);
void giveToTestUser(const QString &path);

// Runs a command to its end and returns what it printed; empty on failure.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = Patience);

// A D-Bus method call on the session bus, as gdbus makes it; what gdbus
// printed (the answer in GVariant text), empty on failure.
QString busCall(const QString &destination, const QString &path, const QString &method,
                const QStringList &arguments = {}, int timeoutSeconds = 5);
// A property of an object on the session bus, the same way.
QString busProperty(const QString &destination, const QString &path, const QString &interface,
                    const QString &name);

// What a screen reader finds of the tested programs: the accessibility
// bus (at-spi2-core) on a session bus of its own, started here and ended
// with this object. Programs started while it exists show their controls
// there (QT_LINUX_ACCESSIBILITY_ALWAYS_ON): the tests find the controls by
// their names, as a user does by their captions, and click them where they
// are on the screen.
class AccessibilityBus
{
public:
    AccessibilityBus();
    ~AccessibilityBus();
    bool started() const { return ready; }

private:
    QProcess sessionBus;
    QProcess launcher;
    const QByteArray formerBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    bool replacedBus = false;
    bool ready = false;
};

// The answer of tests/e2e/atspi_reader.py with these arguments; empty when
// it failed.
QString readOverAtSpi(const QStringList &arguments);

// One reader that answers many questions, each as readOverAtSpi does, without
// a reader's start each time.
class AtSpiReader
{
public:
    AtSpiReader();
    ~AtSpiReader();
    QString ask(const QStringList &arguments);

private:
    QProcess reader;
};

// Clicks the tool bar button of that name (its hint), found over AT-SPI;
// whether it was found.
bool clickToolButton(const QString &name);

class ProgramRun;

// Minimises the window as the user does (X11), once it has the focus that
// a window of the program takes as it shows and the program has handled
// its showing: a request for the focus still on its way when the window is
// minimised would bring it back.
void minimise(const QString &window);

// Clicks with that button at x, y in a window. Two clicks are always
// further apart than a double click (400 ms by default): a second right
// click on the tray icon soon after a first would be a double click, which
// opens no menu.
void clickIn(const QString &window, int button, int x, int y);

// Right-clicks at x, y in a window of the program and waits for the menu it
// opens: a shown window of the program that was not there. Returns the
// menu's window, or nothing when none opened.
QString openMenu(ProgramRun &program, const QString &window, int x, int y);
// Waits for a shown window of the program that is not among before (the
// program's shown windows before what opens it); it, or nothing.
QString waitForNewWindow(ProgramRun &program, const QStringList &before);
// Closes the menu that is open with Escape, and waits for it to go.
bool closeMenu(ProgramRun &program, const QString &menu);

// The item of that caption in the menu that is open, as a screen reader
// finds it (the keyboard moves into the menu): where it is on the screen,
// "X Y WIDTH HEIGHT", then a line "role: states"; empty when not found.
QString findMenuItem(const QString &caption);
// Chooses the item of that caption in the menu that is open, and waits for
// the menu to go; whether it was there.
bool pick(ProgramRun &program, const QString &menu, const QString &caption);
// Both: the menu opened at x, y in the window, and the item picked.
bool pickFromMenu(ProgramRun &program, const QString &window, const QString &caption, int x, int y);
// The same in the pane's menu, opened in the middle of the pane.
bool choosePaneMenuItem(ProgramRun &program, const QString &window, const QString &caption);

// Ends the notification-area host that scripts/with-desktop.sh started, by
// its process id, and waits until it is gone. Whether it was there to end.
bool endTheDesktopsTrayHost();
// A notification-area host (trayer) of the test's own, started, and
// holding the notification area.
std::unique_ptr<QProcess> startTrayHost();
// Whether a notification area (an XEmbed tray) is on the display.
bool trayHostPresent();

// The memory a process holds (its resident set), in bytes; 0 when unknown.
qint64 residentBytes(qint64 pid);
// The most it has held since it started (its resident set's high-water
// mark), in bytes; 0 when unknown.
qint64 peakResidentBytes(qint64 pid);

// How long a window is left unanswered: pings (_NET_WM_PING) every 100 ms
// from another process (tools/clipbench ping, started as the tested
// programs are, so that it may reach their display) for as long as this
// object exists.
class PingWatch
{
public:
    explicit PingWatch(const QString &window);
    ~PingWatch();
    // The longest wait for an answer so far, and how many pings were
    // answered (none: the window could not be reached or never answered).
    int longestMs();
    int answered();
    // Why the window did not answer throughout work that took tookMs
    // (empty: it did). A window that waited for the work would leave a
    // ping unanswered for about as long as the work: each must have waited
    // far less, however slow the machine made both.
    QString unansweredDuring(qint64 tookMs);

private:
    void readReports();
    std::unique_ptr<QProcess> pinger;
    QByteArray said;
    int longest = 0;
    int answers = 0;
};

// Under sway: the first window of its tree for which found is true; the
// name of the window its focus is on; the focus given to the window of that
// title.
QJsonObject swayWindow(const std::function<bool(const QJsonObject &)> &found);
QString swayFocused();
void swayFocus(const QString &title);

// Whole content of a file, or "<missing>".
QByteArray fileBytes(const QString &path);
// Writes a file whole (a failure fails the running test).
void writeBytes(const QString &path, const QByteArray &bytes);
// The program's settings file as it writes it by default, but naming that
// capture file.
QByteArray settingsNaming(const QString &captureFile);

// The real program, copied into a fresh folder of its own so that it writes
// its files there, started and stopped by its process id.
class ProgramRun
{
public:
    // folder: where the program is copied; a fresh temporary one when empty.
    explicit ProgramRun(const QString &folder = QString());
    ~ProgramRun();

    QString dir() const { return path; }
    // The environment the program starts with: the tests' own by default.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString file(const QString &name) const { return path + "/" + name; }
    bool start();
    // The shown main window's X id, waiting for it up to timeoutMs; empty when
    // it did not show.
    QString waitForWindow(int timeoutMs = Patience);
    // Closes the main window as the user would; returns the exit code, or -1
    // when the program did not end.
    int closeWindow();
    // Waits for the program to end by itself; its exit code, or -1.
    int waitForExit(int timeoutMs = Patience);
    // Asks the program to end as the system does (SIGTERM); its exit code,
    // or -1.
    int terminate();
    // Sends a signal to the program.
    void signal(int number);
    // What the program wrote on its standard error stream so far.
    QString errors();
    // A shown window of the program with exactly this title, waiting for it
    // up to timeoutMs; empty when there is none.
    QString waitForWindowNamed(const QString &title, int timeoutMs = Patience);
    // Every shown window of the program with exactly this title, now.
    QStringList windowsNamed(const QString &title);
    // Every shown window of the program, now (menus and the tray icon too).
    QStringList shownWindows();
    // Its process id; whether it still runs.
    qint64 pid() const { return process.processId(); }
    bool running() const { return process.state() == QProcess::Running; }

private:
    QTemporaryDir folder;
    QString path;
    QProcess process;
    QString window;
    QString stderrText;
};

// The project's clipboard setter (tools/clipbench) with these arguments,
// started; once it has taken the clipboard it prints "offered".
// ("window TITLE" shows an empty native Wayland window on a Wayland desktop,
// to hold the focus; "drag TITLE COUNT PREFIX" one that drags file names.)
std::unique_ptr<QProcess> startClipbench(const QStringList &arguments);

// A copy on the X11 clipboard (tools/clipbench offer), waited for until a
// reader, the tested program, has it; the owner serves it until another
// program takes the clipboard, or until it is ended with the returned
// process.
std::unique_ptr<QProcess> copyUntilRead(const QByteArray &utf8);

// Another program putting text on the clipboard: one xclip per copy (one
// wl-copy on a Wayland desktop, unless x11: then xclip through XWayland),
// kept in the foreground so that it is stopped by its own process id. Each
// one serves its text until another program takes the clipboard, or until
// it is ended.
class ClipboardSetter
{
public:
    explicit ClipboardSetter(bool x11 = false) : x11(x11) {}
    // On that X display rather than the tests' own.
    explicit ClipboardSetter(const QString &display) : x11(true), display(display) {}
    ~ClipboardSetter();
    void copy(const QByteArray &utf8);
    // Ends the program that made the last copy, as a user closes the
    // program copied from; whether it ended.
    bool endLast();

private:
    const bool x11;
    const QString display;
    std::vector<std::unique_ptr<QProcess>> setters;
};

// The usual run of copies: two texts, a repeat of the second (taken once),
// one with accents, each checked in the capture file as it arrives (a
// failed check fails the running test). What the file then holds:
inline const QByteArray UsualRunCaptured =
    "alpha\r\n\r\nbeta\r\nline 2\r\n\r\ngamma \xC3\xA9t\xC3\xA9";
void copyTheUsualRun(ClipboardSetter &clipboard, const QString &capture);

// What takes the keyboard focus, as a screen reader is told of it (an open
// menu's items too, which are not among the program's windows on the bus):
// each control in turn, as "role: name" (tests/e2e/atspi_reader.py focus).
// Needs the accessibility bus and the program on it.
class FocusWatch
{
public:
    FocusWatch();
    ~FocusWatch();
    // Whether it listens: what takes the focus from then on is told.
    bool listening() const { return ready; }
    // The next control that took the focus, waited for; empty when none did.
    QString next();

private:
    QProcess reader;
    bool ready = false;
};

// The screen reader Orca, run on the accessibility bus of the
// AccessibilityBus that exists, with preferences of its own (no braille,
// no sound, no key echo, no speech synthesiser): what it would say is
// collected from its speech log, one utterance at a time, in the order it
// says them. Started and ended by its process id; its debug log is kept
// among the tests' artifacts (orca-NAME.log) to show why it said what it
// said. It speaks French when the system has the French locale
// (fr_FR.UTF-8), English otherwise.
class ScreenReader
{
public:
    // name: what its debug log is named after.
    explicit ScreenReader(const QString &name);
    ~ScreenReader();
    // Starts it and waits until it has greeted: it listens to the programs'
    // events from then on (a program started after that tells it all).
    bool start();
    // Ends it (SIGUSR1, which its preferences make it take as its Quit
    // command) and waits for it to end; whether it did (else it is killed).
    bool stop();
    // Whether it speaks French.
    bool french() const { return frenchLocale; }
    // How many utterances so far: the point to hear from.
    int mark();
    // The utterances from that point, and all of them joined by a space: what
    // a listener heard.
    QStringList utterancesSince(int from);
    QString heardSince(int from);
    // Waits until what was heard from that point matches the pattern;
    // whether it did.
    bool waitToHear(const QRegularExpression &pattern, int from, int timeoutMs = Patience);
    // Waits until one utterance from that point matches the pattern; whether
    // one did.
    bool waitToSay(const QRegularExpression &pattern, int from, int timeoutMs = Patience);
    QString debugLog() const { return debugPath; }

private:
    void readUtterances(int waitMs);
    bool waitFor(const std::function<bool()> &heard, int timeoutMs);
    QTemporaryDir folder;
    QProcess orca;
    const QString debugPath;
    bool frenchLocale = false;
    QByteArray pending;
    QStringList said;
};
