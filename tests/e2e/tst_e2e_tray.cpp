// The real program in a real notification area (trayer): its icon, clicks
// on it, its menu, a restart of the host, capture switched off.

#include "DesktopDriver.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

namespace
{

// The program's icon window in the notification area, waiting for it: the
// window that the host holds for it (one program runs at a time here).
QString trayIconOf(ProgramRun &)
{
    const QRegularExpression icon(
        R"((0x[0-9a-f]+) "Grabnote": \("grabnote" "Grabnote"\)\s+(\d+)x\d+)");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tree = runTool("xwininfo", {"-root", "-tree"});
        for (const QRegularExpressionMatch &m : icon.globalMatch(tree)) {
            if (m.captured(2).toInt() > 1)
                return m.captured(1);
        }
        QTest::qWait(100);
    }
    return {};
}

bool mainWindowShown()
{
    return !runTool("xdotool", {"search", "--onlyvisible", "--name", "^ Grabnote$"})
                .trimmed()
                .isEmpty();
}

void click(const QString &window, int button)
{
    runTool("xdotool",
            {"mousemove", "--window", window, "11", "11", "click", QString::number(button)});
}

// Opens the icon's menu and picks an item with these keys (the menu opens
// with no item chosen: "Down" picks the first, "Up" the last).
void pickFromMenuOf(const QString &icon, const QStringList &keys)
{
    click(icon, 3);
    QTest::qWait(700);
    runTool("xdotool", QStringList{"key"} + keys + QStringList{"Return"});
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

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
    }

    void iconBringsTheHiddenWindowBack()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        const QString icon = trayIconOf(program);
        QVERIFY2(!icon.isEmpty(), "no icon in the notification area");
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray.png"});

        // The minimise box hides the window; the program lives on.
        runTool("xdotool", {"windowminimize", window});
        QTRY_VERIFY(!mainWindowShown());
        QCOMPARE(program.waitForExit(200), -1);

        click(icon, 1);
        QTRY_VERIFY(mainWindowShown());
        QCOMPARE(program.closeWindow(), 0);
    }

    void menuOfTheIconQuits()
    {
        ProgramRun program;
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        const QString icon = trayIconOf(program);
        QVERIFY(!icon.isEmpty());
        click(icon, 3);
        QTest::qWait(700);
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray-menu.png"});
        // "Quitter" is the last item of the icon's menu.
        runTool("xdotool", {"key", "Up", "Return"});
        QCOMPARE(program.waitForExit(), 0);
    }

    // The About box and the customisation dialog block the main window
    // only: the icon and its menu go on working while they are open.
    void dialogsLeaveTheIconWorking()
    {
        const QString about = QStringLiteral(" A propos de Grabnote ...");
        const QString customisation = QStringLiteral(" Personnaliser la barre d'outils");
        const QStringList aboutItem{"Down", "Down", "Down"};
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        const QString icon = trayIconOf(program);
        QVERIFY(!icon.isEmpty());

        // Hidden to the tray, the About box opened from the icon's menu: a
        // click on the icon still brings the window back, and the menu's
        // About command closes the box.
        runTool("xdotool", {"windowminimize", window});
        QTRY_VERIFY(!mainWindowShown());
        pickFromMenuOf(icon, aboutItem);
        QVERIFY(!program.waitForWindowNamed(about).isEmpty());
        click(icon, 1);
        QTRY_VERIFY(mainWindowShown());
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray-about.png"});
        pickFromMenuOf(icon, aboutItem);
        QTRY_VERIFY(program.windowsNamed(about).isEmpty());

        // The customisation dialog, from the pane's menu (fifth item from
        // the end): the icon's menu still opens the About box, and quits.
        runTool("xdotool", {"windowactivate", "--sync", window});
        runTool("xdotool", {"mousemove", "--window", window, "300", "250", "click", "3"});
        QTest::qWait(700);
        runTool("xdotool", {"key", "Up", "Up", "Up", "Up", "Up", "Return"});
        QVERIFY(!program.waitForWindowNamed(customisation).isEmpty());
        pickFromMenuOf(icon, aboutItem);
        QVERIFY(!program.waitForWindowNamed(about).isEmpty());
        runTool("import", {"-window", "root", ARTIFACTS_DIR "/tray-dialogs.png"});
        pickFromMenuOf(icon, {"Up"});
        QCOMPARE(program.waitForExit(), 0);
    }

    void captureSwitchedOff()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        const QString icon = trayIconOf(program);
        QVERIFY(!icon.isEmpty());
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

        runTool("pkill", {"-x", "trayer"});
        QTRY_VERIFY(runTool("pgrep", {"-x", "trayer"}).isEmpty());
        QProcess trayer;
        trayer.setStandardOutputFile(QProcess::nullDevice());
        trayer.setStandardErrorFile(QProcess::nullDevice());
        trayer.start("trayer",
                     {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                      "24", "--SetDockType", "true", "--transparent", "false"});
        QVERIFY(trayer.waitForStarted());
        QVERIFY(!trayIconOf(program).isEmpty());
        QCOMPARE(program.closeWindow(), 0);
        trayer.terminate();
        trayer.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestEndToEndTray)
#include "tst_e2e_tray.moc"
