// The main window on a real desktop (openbox): its task bar hints, the
// keyboard focus after dialogs, its place on the screen, and what it does
// while no notification area is there to hold it.

#include "tests/e2e/DesktopDriver.h"

#include <QtTest>

namespace
{

// The place of "Toujours visible" on the tool bar.
const int OnTopButton = 10;

QString netWmState(const QString &window)
{
    return runTool("xprop", {"-id", window, "_NET_WM_STATE"});
}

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
};

QTEST_MAIN(TestEndToEndWindow)
#include "tst_e2e_window.moc"
