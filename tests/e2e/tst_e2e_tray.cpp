// The real program in a real notification area (trayer): its icon, clicks
// on it, its menu, a restart of the host, capture switched off.

#include "tests/e2e/DesktopDriver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace
{

// The program's icon window in the notification area, waiting for it: the
// window that the host holds for it (one program runs at a time here).
QString trayIconOf(ProgramRun &)
{
    const QRegularExpression icon(
        R"((0x[0-9a-f]+) "Grabnote": \("grabnote" "Grabnote"\)\s+(\d+)x\d+)");
    for (QDeadlineTimer deadline(Patience); !deadline.hasExpired();) {
        const QString tree = runTool("xwininfo", {"-root", "-tree"});
        for (const QRegularExpressionMatch &m : icon.globalMatch(tree)) {
            if (m.captured(2).toInt() > 1)
                return m.captured(1);
        }
        QTest::qWait(100);
    }
    return {};
}

// The program started, its main window shown and its icon in the
// notification area.
struct TrayRun {
    ProgramRun program;
    QString window;
    QString icon;
    // Whether the window and the icon both showed.
    bool start()
    {
        return program.start() && !(window = program.waitForWindow()).isEmpty() &&
               !(icon = trayIconOf(program)).isEmpty();
    }
};

// Where the icon is clicked, in its window: near its middle.
constexpr int IconMiddle = 11;

bool mainWindowShown()
{
    return !runTool("xdotool", {"search", "--onlyvisible", "--name", "^ Grabnote$"})
                .trimmed()
                .isEmpty();
}

// How many times a process's main thread went to sleep and was woken.
qint64 wakeUps(qint64 pid)
{
    QFile status(QString("/proc/%1/task/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

// How many clearly red pixels the icon shows.
int redPixels(const QString &icon)
{
    const QString path = QString(ARTIFACTS_DIR) + "/tray-icon.png";
    runTool("import", {"-window", icon, path});
    const QImage image(path);
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++red;
        }
    }
    return red;
}

} // namespace

class TestEndToEndTray : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> atspi;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
        // The menus' items are found by name.
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
    }

    void cleanupTestCase() { atspi.reset(); }

    void iconBringsTheHiddenWindowBack()
    {
        TrayRun run;
        QVERIFY2(run.start(), "no window, or no icon in the notification area");
        auto &[program, window, icon] = run;
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray.png"});

        // The minimise box hides the window; the program lives on.
        minimise(window);
        QTRY_VERIFY(!mainWindowShown());
        QCOMPARE(program.waitForExit(200), -1);

        clickIn(icon, 1, IconMiddle, IconMiddle);
        QTRY_VERIFY(mainWindowShown());
        QCOMPARE(program.closeWindow(), 0);
    }

    // Hidden in the notification area and left alone, the program sleeps:
    // nothing wakes its window's thread (the area is not watched on a
    // timer).
    void theHiddenProgramSleeps()
    {
        TrayRun run;
        QVERIFY(run.start());
        minimise(run.window);
        QTRY_VERIFY(!mainWindowShown());
        QTest::qWait(1000);
        const qint64 before = wakeUps(run.program.pid());
        QTest::qWait(5000);
        const qint64 woken = wakeUps(run.program.pid()) - before;
        QVERIFY2(woken < 3, qPrintable(QString("woken %1 times in 5 s").arg(woken)));
        QCOMPARE(run.program.terminate(), 0);
    }

    void menuOfTheIconQuits()
    {
        TrayRun run;
        QVERIFY(run.start());
        auto &[program, window, icon] = run;
        const QString menu = openMenu(program, icon, IconMiddle, IconMiddle);
        QVERIFY(!menu.isEmpty());
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray-menu.png"});
        QVERIFY(pick(program, menu, "Quitter"));
        QCOMPARE(program.waitForExit(), 0);
    }

    // The About box and the customisation dialog block the main window
    // only: the icon and its menu go on working while they are open.
    void dialogsLeaveTheIconWorking()
    {
        const QString about = QStringLiteral(" A propos de Grabnote ...");
        const QString customisation = QStringLiteral(" Personnaliser la barre d'outils");
        const QString aboutItem = "A propos de Grabnote ...";
        TrayRun run;
        QVERIFY(run.start());
        auto &[program, window, icon] = run;

        // Hidden to the tray, the About box opened from the icon's menu: a
        // click on the icon still brings the window back, and the menu's
        // About command closes the box.
        minimise(window);
        QTRY_VERIFY(!mainWindowShown());
        QVERIFY(pickFromMenu(program, icon, aboutItem, IconMiddle, IconMiddle));
        QVERIFY(!program.waitForWindowNamed(about).isEmpty());
        clickIn(icon, 1, IconMiddle, IconMiddle);
        QTRY_VERIFY(mainWindowShown());
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray-about.png"});
        QVERIFY(pickFromMenu(program, icon, aboutItem, IconMiddle, IconMiddle));
        QTRY_VERIFY(program.windowsNamed(about).isEmpty());

        // The customisation dialog, from the pane's menu: the icon's menu
        // still opens the About box, and quits.
        runTool("xdotool", {"windowactivate", "--sync", window});
        QVERIFY(choosePaneMenuItem(program, window, "Personnaliser la barre d'outils"));
        QVERIFY(!program.waitForWindowNamed(customisation).isEmpty());
        QVERIFY(pickFromMenu(program, icon, aboutItem, IconMiddle, IconMiddle));
        QVERIFY(!program.waitForWindowNamed(about).isEmpty());
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray-dialogs.png"});
        QVERIFY(pickFromMenu(program, icon, "Quitter", IconMiddle, IconMiddle));
        QCOMPARE(program.waitForExit(), 0);
    }

    void captureSwitchedOff()
    {
        TrayRun run;
        QVERIFY(run.start());
        auto &[program, window, icon] = run;
        const int redWhileOn = redPixels(icon); // a few on the orange rim

        runTool("xdotool", {"windowactivate", "--sync", window});
        runTool("xdotool", {"key", "--window", window, "ctrl+d"});
        QTRY_VERIFY(redPixels(icon) > redWhileOn + 40); // crossed out by a red X
        ClipboardSetter clipboard;
        clipboard.copy("not while off");
        QTest::qWait(700);
        QCOMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray());

        runTool("xdotool", {"key", "--window", window, "ctrl+d"});
        QTRY_COMPARE(redPixels(icon), redWhileOn);
        clipboard.copy("back on");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("back on"));
        QCOMPARE(program.closeWindow(), 0);
    }

    // Last: it replaces the host that the test desktop started.
    void iconComesBackWhenTheHostRestarts()
    {
        ProgramRun program;
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        QVERIFY(!trayIconOf(program).isEmpty());

        // The desktop's host, ended by its process id, and a new one.
        QVERIFY2(endTheDesktopsTrayHost(), "run the tests through scripts/with-desktop.sh");
        const std::unique_ptr<QProcess> trayer = startTrayHost();
        QCOMPARE(trayer->state(), QProcess::Running);
        QVERIFY(!trayIconOf(program).isEmpty());
        QCOMPARE(program.closeWindow(), 0);
        trayer->terminate();
        trayer->waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestEndToEndTray)
#include "tst_e2e_tray.moc"
