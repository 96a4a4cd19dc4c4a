// The real program on Wayland desktops, while a native Wayland window holds
// the focus: under sway, whose data control lets the program hear of every
// copy, and under GNOME's mutter, which has none, where the program hears of
// copies through XWayland. Run through scripts/with-wayland.sh.

#include "tests/e2e/DesktopDriver.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QtTest>

#include <functional>

namespace
{

const QString FocusTitle = QStringLiteral("grabnote-focus");

bool underSway()
{
    return qEnvironmentVariableIsSet("SWAYSOCK");
}

QJsonObject swayWindowNamed(const QString &title)
{
    return swayWindow([&](const QJsonObject &node) {
        return node.value("type").toString() == "con" && node.value("name").toString() == title;
    });
}

QPoint centreOf(const QJsonObject &window)
{
    const QJsonObject rect = window.value("rect").toObject();
    return {rect.value("x").toInt() + rect.value("width").toInt() / 2,
            rect.value("y").toInt() + rect.value("height").toInt() / 2};
}

// Sway's cursor (on the pointer of scripts/with-wayland.sh) to this point of
// the layout, with its left button pressed or released there, or moved in
// steps to another point with the button held.
void swayCursor(const QStringList &action)
{
    runTool("swaymsg", QStringList{"seat", "-", "cursor"} + action);
    QTest::qWait(200);
}

void swayDrag(QPoint from, QPoint to)
{
    swayCursor({"set", QString::number(from.x()), QString::number(from.y())});
    swayCursor({"press", "button1"});
    QTest::qWait(500);
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = from + (to - from) * step / 8;
        swayCursor({"set", QString::number(at.x()), QString::number(at.y())});
    }
    QTest::qWait(300);
    swayCursor({"release", "button1"});
}

} // namespace

class TestEndToEndWayland : public QObject
{
    Q_OBJECT

    std::unique_ptr<QProcess> focusWindow;

    // A native Wayland window of the tests takes the focus from Grabnote.
    void focusAnotherWindow(const QString &grabnoteWindow)
    {
        if (underSway()) {
            if (!focusWindow)
                focusWindow = startClipbench({"window", FocusTitle});
            QTRY_VERIFY((swayFocus(FocusTitle), swayFocused() == FocusTitle));
            return;
        }
        // mutter gives a new window the focus: the window is made anew.
        cleanup();
        focusWindow = startClipbench({"window", FocusTitle});
        QVERIFY(focusWindow->waitForStarted(Patience));
        QTRY_VERIFY(runTool("xdotool", {"getactivewindow"}).trimmed() != grabnoteWindow);
        QTest::qWait(500);
        QVERIFY(runTool("xdotool", {"getactivewindow"}).trimmed() != grabnoteWindow);
    }

    // Grabnote's window takes the focus, for keys sent to it.
    void focusGrabnote(const QString &grabnoteWindow)
    {
        if (underSway()) {
            swayFocus(" Grabnote");
            QTRY_COMPARE(swayFocused(), QString(" Grabnote"));
        } else {
            runTool("xdotool", {"windowactivate", "--sync", grabnoteWindow});
            QTRY_COMPARE(runTool("xdotool", {"getactivewindow"}).trimmed(), grabnoteWindow);
        }
    }

    // Starts Grabnote, its window on XWayland (an X11 window that X tools
    // find), and gives the focus to another window; Grabnote's window id, or
    // nothing when it did not show.
    QString startUnfocused(ProgramRun &program)
    {
        if (!program.start())
            return {};
        const QString window = program.waitForWindow();
        if (!window.isEmpty())
            focusAnotherWindow(window);
        return window;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            QFAIL("No Wayland desktop: run the test through scripts/with-wayland.sh");
    }

    void cleanup()
    {
        if (focusWindow) {
            focusWindow->kill();
            focusWindow->waitForFinished();
            focusWindow.reset();
        }
    }

    void copiesAreCapturedWhileAnotherWindowHasTheFocus()
    {
        ClipboardSetter clipboard;
        clipboard.copy("copied before start");
        QTRY_COMPARE(runTool("wl-paste", {"--no-newline"}), QString("copied before start"));

        ProgramRun program;
        QVERIFY2(!startUnfocused(program).isEmpty(), "the main window did not show on XWayland");
        const QString capture = program.file("Grab_All.txt");
        QTest::qWait(500);
        QCOMPARE(fileBytes(capture), QByteArray());

        copyTheUsualRun(clipboard, capture);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(program.terminate(), 0);
        QCOMPARE(fileBytes(capture), UsualRunCaptured);
    }

    void ownCopiesSecretsAndCaptureOff()
    {
        ProgramRun program;
        const QString window = startUnfocused(program);
        QVERIFY(!window.isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;

        // A password manager's secret is not captured; the next copy is.
        auto secret = startClipbench(
            {"offer", "30000", "mot de passe", "x-kde-passwordManagerHint", "secret"});
        QTest::qWait(1000);
        clipboard.copy("visible");
        QTRY_COMPARE(fileBytes(capture), QByteArray("visible"));
        secret->kill();
        secret->waitForFinished();

        // A copy made in Grabnote's own pane is not captured.
        focusGrabnote(window);
        runTool("xdotool", {"key", "ctrl+End"});
        runTool("xdotool", {"type", " plus"});
        runTool("xdotool", {"key", "ctrl+a", "ctrl+c"});
        QTRY_COMPARE(runTool("wl-paste", {"--no-newline"}), QString("visible plus"));

        // Capture off (Ctrl+D in Grabnote's window), then on again.
        runTool("xdotool", {"key", "ctrl+d"});
        focusAnotherWindow(window);
        clipboard.copy("while off");
        QTest::qWait(1000);
        focusGrabnote(window);
        runTool("xdotool", {"key", "ctrl+d"});
        focusAnotherWindow(window);
        clipboard.copy("back on");
        // The pane's own copy was not captured, nor the copy made while off.
        QTRY_COMPARE(fileBytes(capture), QByteArray("visible plus\r\n\r\nback on"));

        QCOMPARE(program.terminate(), 0);
    }

    void nativelyOnWaylandWithoutAnXDisplay()
    {
        if (!underSway())
            QSKIP("Data control only");
        ProgramRun program;
        program.environment.remove("DISPLAY");
        QVERIFY(program.start());
        // A Wayland window of its own (xdg-shell), nothing on X11.
        QJsonObject window;
        QTRY_VERIFY(!(window = swayWindow([](const QJsonObject &node) {
                          return node.value("app_id").toString() == "grabnote";
                      })).isEmpty());
        QCOMPARE(window.value("shell").toString(), QString("xdg_shell"));
        QCOMPARE(window.value("name").toString(), QString(" Grabnote"));
        focusAnotherWindow(QString());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        clipboard.copy("natif");
        QTRY_COMPARE(fileBytes(capture), QByteArray("natif"));
        clipboard.copy("sans X");
        QTRY_COMPARE(fileBytes(capture), QByteArray("natif\r\n\r\nsans X"));
        QCOMPARE(program.terminate(), 0);
    }

    // Files dropped on the native window: their names, a list well over
    // what a pipe holds (64 KB), are captured whole, become the clipboard's
    // content for other programs, and the program goes on capturing. Read
    // back through the program's own clipboard connection, the list would
    // never arrive: the window's thread would both write and read the pipe.
    void filesDroppedOnTheNativeWindow()
    {
        if (!underSway())
            QSKIP("Data control only");
        ProgramRun program;
        program.environment.remove("DISPLAY");
        QVERIFY(program.start());
        QTRY_VERIFY(!swayWindowNamed(" Grabnote").isEmpty());
        const QString prefix = "/tmp/" + QString(200, u'n') + "-";
        const int count = 1000;
        const QString title = QStringLiteral("grabnote-drag");
        std::unique_ptr<QProcess> source =
            startClipbench({"drag", title, QString::number(count), prefix});
        QTRY_VERIFY(!swayWindowNamed(title).isEmpty());
        QTest::qWait(500);

        swayDrag(centreOf(swayWindowNamed(title)), centreOf(swayWindowNamed(" Grabnote")));
        QByteArray said;
        QTRY_VERIFY((said += source->readAllStandardOutput()).contains("dropped"));

        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(QFileInfo(prefix).fileName() +
                         QStringLiteral("%1").arg(i, 5, 10, QChar('0')));
        const QByteArray list = names.join("\r\n").toUtf8();
        QVERIFY(list.size() > 64 * 1024);
        const QString capture = program.file("Grab_All.txt");
        QTRY_COMPARE(fileBytes(capture), list);
        QCOMPARE(runTool("wl-paste", {"--no-newline"}).toUtf8(), list);
        ClipboardSetter clipboard;
        clipboard.copy("après le dépôt");
        QTRY_COMPARE(fileBytes(capture), list + "\r\n\r\napr\xC3\xA8s le d\xC3\xA9p\xC3\xB4t");
        source->kill();
        source->waitForFinished();
        QCOMPARE(program.terminate(), 0);
    }

    // The setter gives up a reader that asks for a large text and never
    // reads it, and ends when its time is up.
    void theSetterEndsWhateverItsReader()
    {
        if (!underSway())
            QSKIP("Data control only");
        auto staller = startClipbench({"stall", "20000"});
        QTest::qWait(300);
        auto setter = startClipbench({"huge", "500", "10"});
        QVERIFY(setter->waitForFinished(Patience));
        staller->kill();
        staller->waitForFinished();
    }

    void largeAndSilentOwners()
    {
        if (!underSway())
            QSKIP("Data control only: GNOME's path is X11's, tested on Xvfb");
        ProgramRun program;
        const QString window = startUnfocused(program);
        QVERIFY(!window.isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;

        // 10 MB arrives whole, its line ends made CR LF.
        auto huge = startClipbench({"huge", "60000", "10"});
        QByteArray text;
        while (text.size() < 10 * 1024 * 1024)
            text += QByteArray(99, 'x') + "\n";
        text.replace("\n", "\r\n");
        QTRY_VERIFY(QFileInfo(capture).size() >= text.size());
        QCOMPARE(fileBytes(capture), text);
        huge->kill();
        huge->waitForFinished();

        // An owner that never answers is given up on; the next copy is
        // captured.
        auto mute = startClipbench({"mute", "60000", "muet"});
        QTest::qWait(500);
        clipboard.copy("suivant");
        QTRY_VERIFY(fileBytes(capture).endsWith("\r\n\r\nsuivant"));
        QVERIFY(!fileBytes(capture).contains("muet"));
        mute->kill();
        mute->waitForFinished();

        QCOMPARE(program.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndWayland)
#include "tst_e2e_wayland.moc"
