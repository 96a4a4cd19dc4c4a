// The main window on a real desktop (openbox): its task bar hints, the
// keyboard focus after dialogs, its place on the screen, and what it does
// while no notification area is there to hold it.

#include "tests/e2e/DesktopDriver.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace
{

QString netWmState(const QString &window)
{
    return runTool("xprop", {"-id", window, "_NET_WM_STATE"});
}

// The window's place and size on the screen (its own area, without the
// window manager's frame, in pixels).
QRect placeOf(const QString &window)
{
    const QString info = runTool("xwininfo", {"-id", window});
    const auto value = [&](const char *name) {
        return info.section(QString::fromLatin1(name), 1).section('\n', 0, 0).trimmed().toInt();
    };
    return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
            value("Height:")};
}

// Whether the window manager lists the window (it does for every window it
// manages, minimised or not, and not for one hidden in the tray).
bool listed(const QString &window)
{
    const QString list = runTool("xprop", {"-root", "_NET_CLIENT_LIST"});
    return list.contains(QStringLiteral("0x%1").arg(window.toULongLong(), 0, 16));
}

// The window's ICCCM state: "Normal", "Iconic", or nothing once withdrawn.
QString wmState(const QString &window)
{
    return runTool("xprop", {"-id", window, "WM_STATE"})
        .section("window state: ", 1)
        .section('\n', 0, 0)
        .trimmed();
}

// The program's main window, shown, minimised or hidden (one program runs
// at a time here).
QString mainWindowId()
{
    return runTool("xdotool", {"search", "--name", "^ Grabnote$"}).section('\n', 0, 0).trimmed();
}

// The screen of with-desktop.sh: 1024x768.
const QRect Screen(0, 0, 1024, 768);

} // namespace

class TestEndToEndWindow : public QObject
{
    Q_OBJECT

    // The notification area of the running test, when it wants one.
    std::unique_ptr<QProcess> trayHost;
    // Where the tests find the buttons and menu items by name.
    std::unique_ptr<AccessibilityBus> atspi;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the test through scripts/with-desktop.sh");
        // Each test decides whether a notification area is there.
        endTheDesktopsTrayHost();
        QTRY_VERIFY(!trayHostPresent());
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
    }

    void cleanupTestCase() { atspi.reset(); }

    void cleanup()
    {
        if (trayHost) {
            trayHost->terminate();
            trayHost->waitForFinished();
            trayHost.reset();
        }
    }

    // No notification area (GNOME without an extension, a bare window
    // manager): the window has a task bar entry, minimises as any window
    // does, and a second start brings it back.
    void withoutANotificationAreaTheWindowMinimises()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        QVERIFY2(!netWmState(window).contains("SKIP_TASKBAR"), qPrintable(netWmState(window)));
        QVERIFY(listed(window));
        minimise(window);
        QTRY_COMPARE(wmState(window), QString("Iconic"));
        QTest::qWait(500);
        QCOMPARE(wmState(window), QString("Iconic"));
        QVERIFY(listed(window));

        ProgramRun second(program.dir());
        QVERIFY(second.start());
        QCOMPARE(second.waitForExit(), 0);
        QTRY_COMPARE(wmState(window), QString("Normal"));
        QCOMPARE(program.closeWindow(), 0);
    }

    // "Démarrer minimisé" without a notification area: minimised in the
    // task bar, not hidden out of reach.
    void startMinimisedWithoutANotificationArea()
    {
        ProgramRun program;
        writeBytes(program.file("Grabnote.ini"),
                   "188\r\n184\r\n648\r\n400\r\n\r\n1\r\n0\r\n0\r\n0\r\n\r\n0\r\n0\r\n1\r\n");
        QVERIFY(program.start());
        QString window;
        QTRY_VERIFY(!(window = mainWindowId()).isEmpty());
        QTRY_COMPARE(wmState(window), QString("Iconic"));
        QVERIFY(listed(window));
        QCOMPARE(program.terminate(), 0);
    }

    // A notification area that appears while the program runs takes the
    // window (off the task bar, minimising hides it); when it goes away,
    // the hidden window comes back to the task bar, minimised.
    void aNotificationAreaThatComesAndGoes()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        QVERIFY(!netWmState(window).contains("SKIP_TASKBAR"));

        trayHost = startTrayHost();
        QVERIFY(trayHostPresent());
        QTRY_VERIFY(netWmState(window).contains("SKIP_TASKBAR"));
        minimise(window);
        QTRY_VERIFY(!listed(window));
        QVERIFY(program.windowsNamed(" Grabnote").isEmpty());

        cleanup();
        QTRY_VERIFY(listed(window));
        QTRY_COMPARE(wmState(window), QString("Iconic"));
        QVERIFY(!netWmState(window).contains("SKIP_TASKBAR"));
        QCOMPARE(program.terminate(), 0);
    }

    // A notification area on the session bus that comes after the start (a
    // desktop whose panel starts after the program): the icon registers
    // with it, minimising hides the window into it, a click on the icon
    // brings it back. When the area goes (the watcher and host end, or the
    // host alone while the watcher goes on saying one is registered), the
    // hidden window comes back to the task bar, minimised.
    void aStatusNotifierHostThatComesAfterTheStart_data()
    {
        QTest::addColumn<bool>("hostAlone");
        QTest::newRow("watcher and host end") << false;
        QTest::newRow("the host alone ends") << true;
    }
    void aStatusNotifierHostThatComesAfterTheStart()
    {
        QFETCH(bool, hostAlone);
        QProcess bus;
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus.waitForStarted(Patience));
        QTRY_VERIFY(bus.canReadLine());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine().trimmed()));

        ProgramRun program;
        program.environment = environment;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        QTest::qWait(1000);
        QVERIFY(!netWmState(window).contains("SKIP_TASKBAR"));

        QProcess area;
        area.setProcessEnvironment(environment);
        area.start(STATUSNOTIFIERHOST_BINARY, QStringList());
        QVERIFY(area.waitForStarted(Patience));
        QByteArray said;
        QTRY_VERIFY((said += area.readAllStandardOutput()).contains("registered "));
        QTRY_VERIFY(netWmState(window).contains("SKIP_TASKBAR"));
        minimise(window);
        QTRY_VERIFY(!listed(window));
        area.write("activate\n");
        QTRY_VERIFY(listed(window));
        QTRY_COMPARE(wmState(window), QString("Normal"));
        minimise(window);
        QTRY_VERIFY(!listed(window));

        if (hostAlone) {
            area.write("drop-host\n");
        } else {
            area.terminate();
            QVERIFY(area.waitForFinished(Patience));
        }
        QTRY_VERIFY(listed(window));
        QTRY_COMPARE(wmState(window), QString("Iconic"));
        QVERIFY(!netWmState(window).contains("SKIP_TASKBAR"));
        QCOMPARE(program.terminate(), 0);
        if (area.state() == QProcess::Running) {
            area.terminate();
            area.waitForFinished(5000);
        }
        bus.terminate();
        bus.waitForFinished(5000);
    }

    // Hidden to the tray and brought back, also after "Toujours visible" was
    // switched: still no task bar or pager entry.
    void theWindowStaysOffTheTaskBar_data()
    {
        QTest::addColumn<int>("onTopClicks");
        QTest::newRow("hidden and shown") << 0;
        QTest::newRow("after on top on") << 1;
        QTest::newRow("after on top on and off") << 2;
    }
    void theWindowStaysOffTheTaskBar()
    {
        QFETCH(int, onTopClicks);
        trayHost = startTrayHost();
        ProgramRun program;
        QVERIFY(program.start());
        QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        for (int click = 0; click < onTopClicks; ++click) {
            QVERIFY(clickToolButton("Toujours visible"));
            QTRY_VERIFY(!(window = program.waitForWindow()).isEmpty());
            QTRY_COMPARE(netWmState(window).contains("_NET_WM_STATE_ABOVE"), click == 0);
            QVERIFY2(netWmState(window).contains("_NET_WM_STATE_SKIP_TASKBAR"),
                     qPrintable(netWmState(window)));
        }
        minimise(window);
        QTRY_VERIFY(program.windowsNamed(" Grabnote").isEmpty());

        ProgramRun second(program.dir());
        QVERIFY(second.start());
        QCOMPARE(second.waitForExit(), 0);
        QVERIFY(!(window = program.waitForWindow()).isEmpty());
        QTRY_VERIFY2(netWmState(window).contains("_NET_WM_STATE_SKIP_TASKBAR"),
                     qPrintable(netWmState(window)));
        QVERIFY(netWmState(window).contains("_NET_WM_STATE_SKIP_PAGER"));
        QCOMPARE(program.closeWindow(), 0);
    }

    // Each dialog the window opens, closed with a key: the main window is
    // the active one again, and takes keys (Ctrl+A then Ctrl+C copies the
    // pane).
    void theWindowIsActiveAgainAfterADialog_data()
    {
        QTest::addColumn<QString>("button"); // its name; none: the pane's menu
        QTest::addColumn<QString>("key");
        QTest::newRow("find, Escape") << "Rechercher"
                                      << "Escape";
        QTest::newRow("about, Escape") << "A propos de Grabnote ..."
                                       << "Escape";
        QTest::newRow("about, Enter") << "A propos de Grabnote ..."
                                      << "Return";
        QTest::newRow("font, Escape") << "Style de la police"
                                      << "Escape";
        QTest::newRow("font, Enter") << "Style de la police"
                                     << "Return";
        QTest::newRow("colour, Escape") << "Couleur du fond"
                                        << "Escape";
        QTest::newRow("colour, Enter") << "Couleur du fond"
                                       << "Return";
        QTest::newRow("save as, Escape") << "Enregistrer sous ..."
                                         << "Escape";
        QTest::newRow("customisation, Escape") << QString() << "Escape";
        QTest::newRow("customisation, Enter") << QString() << "Return";
    }
    void theWindowIsActiveAgainAfterADialog()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowactivate", "--sync", window});
        QTRY_COMPARE(runTool("xdotool", {"getactivewindow"}).trimmed(), window);

        const QStringList before = program.shownWindows();
        if (!button.isEmpty())
            QVERIFY(clickToolButton(button));
        else
            QVERIFY(choosePaneMenuItem(program, window, "Personnaliser la barre d'outils"));
        QString dialog;
        QTRY_VERIFY(!(dialog = runTool("xdotool", {"getactivewindow"}).trimmed()).isEmpty() &&
                    dialog != window && !before.contains(dialog));
        runTool("xdotool", {"key", key});
        QTRY_VERIFY(!program.shownWindows().contains(dialog));
        QTRY_COMPARE(runTool("xdotool", {"getactivewindow"}).trimmed(), window);

        ClipboardSetter clipboard;
        clipboard.copy("copié ailleurs");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("copi\xC3\xA9 ailleurs"));
        runTool("xdotool", {"key", "ctrl+a", "ctrl+x"});
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray());
        QCOMPARE(program.closeWindow(), 0);
    }

    // A stored place outside the screen (a monitor since removed): the
    // window shows on the screen, and is stored there at the end.
    void aPlaceOffTheScreenComesBack()
    {
        ProgramRun program;
        writeBytes(program.file("Grabnote.ini"), "5000\r\n3000\r\n648\r\n400\r\n");
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        QTRY_VERIFY2(Screen.contains(placeOf(window)),
                     qPrintable(runTool("xwininfo", {"-id", window})));
        QTRY_COMPARE(placeOf(window).size(), QSize(648, 400));
        QCOMPARE(program.closeWindow(), 0);
        const QByteArrayList lines = fileBytes(program.file("Grabnote.ini")).split('\n');
        QVERIFY(Screen.contains(QPoint(lines[0].trimmed().toInt(), lines[1].trimmed().toInt())));
    }

    // Twice the pixels for each point: the first window is no larger than
    // the screen.
    void theFirstWindowFitsAScaledScreen()
    {
        ProgramRun program;
        program.environment.insert("QT_SCALE_FACTOR", "2");
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        QTRY_VERIFY2(Screen.contains(placeOf(window)),
                     qPrintable(runTool("xwininfo", {"-id", window})));
        QCOMPARE(program.closeWindow(), 0);
    }

    // Ended while maximised, the window comes back at its normal size, not
    // maximised and not the screen's size.
    void endedMaximisedComesBackAtItsNormalSize()
    {
        ProgramRun program;
        QVERIFY(program.start());
        QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        const QRect normal = placeOf(window);
        runTool("wmctrl", {"-ir", window, "-b", "add,maximized_vert,maximized_horz"});
        QTRY_VERIFY(placeOf(window).width() > normal.width());
        QCOMPARE(program.closeWindow(), 0);

        QVERIFY(program.start());
        QVERIFY(!(window = program.waitForWindow()).isEmpty());
        QTRY_COMPARE(placeOf(window), normal);
        QVERIFY(!netWmState(window).contains("MAXIMIZED"));
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_MAIN(TestEndToEndWindow)
#include "tst_e2e_window.moc"
