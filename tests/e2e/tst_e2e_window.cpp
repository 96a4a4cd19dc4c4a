// The main window on a real desktop (openbox): its task bar hints, the
// keyboard focus after dialogs, its place on the screen, and what it does
// while no notification area is there to hold it.

#include "tests/e2e/DesktopDriver.h"

#include <QFile>
#include <QtTest>

namespace
{

// The place of "Toujours visible" on the tool bar.
const int OnTopButton = 10;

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

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The screen of with-desktop.sh: 1024x768.
const QRect Screen(0, 0, 1024, 768);

} // namespace

class TestEndToEndWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the test through scripts/with-desktop.sh");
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
        ProgramRun program;
        QVERIFY(program.start());
        QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        for (int click = 0; click < onTopClicks; ++click) {
            clickToolButton(window, OnTopButton);
            QTRY_VERIFY(!(window = program.waitForWindow()).isEmpty());
            QTRY_COMPARE(netWmState(window).contains("_NET_WM_STATE_ABOVE"), click == 0);
            QVERIFY2(netWmState(window).contains("_NET_WM_STATE_SKIP_TASKBAR"),
                     qPrintable(netWmState(window)));
        }
        runTool("xdotool", {"windowminimize", window});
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
        QCOMPARE(placeOf(window).size(), QSize(648, 400));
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
        QCOMPARE(placeOf(window).size(), normal.size());
        QCOMPARE(placeOf(window).topLeft(), normal.topLeft());
        QVERIFY(!netWmState(window).contains("MAXIMIZED"));
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_MAIN(TestEndToEndWindow)
#include "tst_e2e_window.moc"
