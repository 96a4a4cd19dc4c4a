// The real program keeps its settings and the user's text across runs,
// whatever the settings file holds and however the program is ended.

#include "tests/e2e/DesktopDriver.h"

#include <QFile>
#include <QtTest>

#include <csignal>

namespace
{

// Where the window stands and its size, as xdotool reports them.
QString placeOf(const QString &window)
{
    // xdotool prints the window's id on its first line; section from field 1 to the end keeps only
    // the position and size lines, so two places can be compared as plain text.
    return runTool("xdotool", {"getwindowgeometry", window}).section('\n', 1);
}

// Splitting at LF leaves each line's CR from the CRLF endings, and the empty piece after a final
// LF is dropped: "560\r\n330\r\n" gives the two lines "560\r" and "330\r".
QByteArrayList settingsLines(const QString &path)
{
    QByteArrayList lines = fileBytes(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestEndToEndSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> atspi;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
        // The buttons are found by name.
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
    }

    void cleanupTestCase() { atspi.reset(); }

    void restartKeepsOptionsAndGeometry()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        const QString settings = program.file("Grabnote.ini");
        QString geometry;
        {
            QVERIFY(program.start());
            const QString window = program.waitForWindow();
            QVERIFY(!window.isEmpty());
            runTool("xdotool", {"windowsize", window, "560", "330"});
            runTool("xdotool", {"windowmove", window, "40", "50"});
            // The size is waited for before the place is read, so the geometry kept below is the
            // settled one.
            QTRY_VERIFY(placeOf(window).contains("Geometry: 560x330"));
            QVERIFY(clickToolButton("Enregistrement automatique")); // off
            QString states;
            // An empty answer means the button could not yet be read, so it must not pass as
            // unchecked.
            QTRY_VERIFY(
                !(states = readOverAtSpi({"states", "Enregistrement automatique"})).isEmpty() &&
                !states.contains("checked"));
            geometry = placeOf(window);
            QCOMPARE(program.closeWindow(), 0);
        }
        const QByteArrayList lines = settingsLines(settings);
        QCOMPARE(lines.size(), 32);
        QCOMPARE(lines[2], QByteArray("560\r"));
        QCOMPARE(lines[3], QByteArray("330\r"));
        QCOMPARE(lines[5], QByteArray("0\r")); // auto-save

        // The second run: same place and size, auto-save off.
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        QTRY_COMPARE(placeOf(window), geometry);
        ClipboardSetter clipboard;
        clipboard.copy("kept in the pane");
        QTRY_COMPARE(readOverAtSpi({"text"}), QString("kept in the pane"));
        // With auto-save off, the copy reaches the pane but not the capture file until
        // "Enregistrer" is clicked.
        QCOMPARE(fileBytes(capture), QByteArray());
        QVERIFY(clickToolButton("Enregistrer"));
        QTRY_COMPARE(fileBytes(capture), QByteArray("kept in the pane"));
        QCOMPARE(program.closeWindow(), 0);
        // Closing again writes the settings back, and they must come out byte for byte the same as
        // after the first run.
        QCOMPARE(settingsLines(settings), lines);
    }

    void junkInTheSettingsFileLosesNothing()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        // "wide" stands where a number is expected, so the program raises its error box before its
        // main window.
        QByteArray settings = "10\r\n20\r\nwide\r\n400\r\n";
        writeBytes(program.file("Grabnote.ini"), settings);
        writeBytes(capture, "years of notes\r\n");

        QVERIFY(program.start());
        const QString box = program.waitForWindowNamed("Grabnote");
        QVERIFY2(!box.isEmpty(), "no error box");
        QTRY_VERIFY(program.errors().contains("Invalid numeric input."));
        // wmctrl asks the box to close, as the user's "OK" would.
        runTool("wmctrl", {"-i", "-c", box}); // closed as the user would: "OK"

        QVERIFY(!program.waitForWindow().isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("one more");
        // The old notes stay whole and the new capture is added after them, so bad settings cost
        // no text.
        QTRY_COMPARE(fileBytes(capture), QByteArray("years of notes\r\n\r\n\r\none more"));
        QCOMPARE(program.closeWindow(), 0);
        QCOMPARE(fileBytes(capture), QByteArray("years of notes\r\n\r\n\r\none more"));
    }

    void terminationSavesLikeClosing()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowsize", window, "600", "350"});
        QTRY_VERIFY(placeOf(window).contains("Geometry: 600x350"));
        ClipboardSetter clipboard;
        clipboard.copy("before the end");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("before the end"));

        program.signal(SIGTERM);
        QCOMPARE(program.waitForExit(), 0);
        const QByteArrayList lines = settingsLines(program.file("Grabnote.ini"));
        QCOMPARE(lines.size(), 32);
        QCOMPARE(lines[2], QByteArray("600\r"));
        QCOMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("before the end"));
    }
};

QTEST_GUILESS_MAIN(TestEndToEndSettings)
#include "tst_e2e_settings.moc"
