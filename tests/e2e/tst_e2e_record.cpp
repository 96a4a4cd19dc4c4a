// The capture file written by other programs while the real program runs:
// a script's >>, an editor's new file renamed over it, the file deleted, its
// folder gone and back. The pane follows the file without a box, and every
// capture is on disk at once, as a kill right then shows.

#include "tests/e2e/DesktopDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace
{

// The pane's text as a screen reader reads it, line breaks as LF.
QString paneText()
{
    return readOverAtSpi({"text"}).remove('\r');
}

// What the user types at the start of the pane, as keys to the window.
void typeAtStart(const QString &window, const QString &text)
{
    runTool("xdotool", {"windowactivate", "--sync", window});
    QTRY_COMPARE(runTool("xdotool", {"getactivewindow"}).trimmed(), window);
    runTool("xdotool", {"key", "--delay", "50", "ctrl+Home"});
    runTool("xdotool", {"type", "--delay", "50", text});
}

} // namespace

class TestEndToEndRecord : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> atspi;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
    }

    void cleanupTestCase() { atspi.reset(); }

    // The file appended to (a script's >>) or replaced (a new file renamed
    // over it, as editors and sync tools write), with the pane as saved or
    // edited: the pane shows the other program's text, no box opens, and
    // the next capture is on disk after it, as a kill right then shows.
    void anotherProgramsChangeIsFollowed_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("edited");
        QTest::newRow("appended to") << false << false;
        QTest::newRow("replaced") << true << false;
        QTest::newRow("appended to, the pane edited") << false << true;
        QTest::newRow("replaced, the pane edited") << true << true;
    }
    void anotherProgramsChangeIsFollowed()
    {
        QFETCH(bool, replaced);
        QFETCH(bool, edited);
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        clipboard.copy("un");
        QTRY_COMPARE(fileBytes(capture), QByteArray("un"));
        if (edited) {
            typeAtStart(window, "E");
            QTRY_COMPARE(paneText(), QStringLiteral("Eun"));
        }

        const QByteArray other = "un\r\n\r\nd'un autre programme";
        QElapsedTimer shown;
        shown.start();
        if (replaced) {
            writeBytes(program.file(".Grab_All.txt.tmp"), other);
            QCOMPARE(std::rename(QFile::encodeName(program.file(".Grab_All.txt.tmp")).constData(),
                                 QFile::encodeName(capture).constData()),
                     0);
        } else {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::Append));
            file.write(other.mid(2));
        }
        const QString inPane = QString(edited ? "E" : "") + "un\n\nd'un autre programme";
        QTRY_COMPARE(paneText(), inPane);
        qInfo("In the pane %lld ms after the other program wrote", qint64(shown.elapsed()));

        clipboard.copy("deux");
        const QByteArray all = (edited ? "E" : "") + other + "\r\n\r\ndeux";
        QTRY_COMPARE(fileBytes(capture), all);
        program.signal(SIGKILL);
        program.waitForExit();
        QVERIFY(!program.running());
        QCOMPARE(fileBytes(capture), all);
        QVERIFY2(!program.errors().contains("Grabnote:"), qPrintable(program.errors()));
        QVERIFY(program.windowsNamed("Grabnote").isEmpty());
    }

    // The file deleted: the next capture writes the pane's whole text
    // again.
    void aDeletedFileIsWrittenAgain()
    {
        ProgramRun program;
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        clipboard.copy("un");
        QTRY_COMPARE(fileBytes(capture), QByteArray("un"));
        QVERIFY(QFile::remove(capture));
        clipboard.copy("deux");
        QTRY_COMPARE(fileBytes(capture), QByteArray("un\r\n\r\ndeux"));
        QVERIFY2(!program.errors().contains("Grabnote:"), qPrintable(program.errors()));
        QCOMPARE(program.closeWindow(), 0);
    }

    // The capture file's folder removed (a stick pulled) and put back with
    // captures in between: every one is in the file once it is back, and
    // no box opened.
    void aFolderGoneAndBack()
    {
        ProgramRun program;
        const QString folder = program.file("cle");
        const QString capture = folder + "/Grab_All.txt";
        QVERIFY(QDir().mkpath(folder));
        writeBytes(program.file("Grabnote.ini"), settingsNaming(capture));
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("avant");
        QTRY_COMPARE(fileBytes(capture), QByteArray("avant"));

        QVERIFY(QDir(folder).removeRecursively());
        QTRY_VERIFY(paneText().isEmpty() == false); // the text stays
        clipboard.copy("pendant 1");
        QTRY_VERIFY(paneText().endsWith("pendant 1"));
        clipboard.copy("pendant 2");
        QTRY_VERIFY(paneText().endsWith("pendant 2"));
        QVERIFY(!QFileInfo::exists(folder));

        QVERIFY(QDir().mkpath(folder));
        QTRY_COMPARE(fileBytes(capture), QByteArray("avant\r\n\r\npendant 1\r\n\r\npendant 2"));
        clipboard.copy("après");
        QTRY_COMPARE(fileBytes(capture),
                     QByteArray("avant\r\n\r\npendant 1\r\n\r\npendant 2\r\n\r\napr\xC3\xA8s"));
        QVERIFY2(!program.errors().contains("Grabnote:"), qPrintable(program.errors()));
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndRecord)
#include "tst_e2e_record.moc"
