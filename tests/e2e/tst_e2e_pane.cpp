// The pane of the real program under X: a capture file of 50 MB, and the
// editing commands through the window's keys, checked in the capture file
// that auto-save writes.

#include "tests/e2e/DesktopDriver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace
{

void keys(const QStringList &names)
{
    runTool("xdotool", QStringList{"key", "--delay", "50"} + names);
}

} // namespace

class TestEndToEndPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
        runTool("xset", {"r", "off"});
    }

    void aCaptureFileOf50MB()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        QByteArray line = "Une ligne de texte copi\xC3\xA9"
                          "e, comme tant d'autres : 0123456789\r\n";
        QByteArray text;
        text.reserve(50 * 1024 * 1024 + line.size());
        while (text.size() < 50 * 1024 * 1024)
            text += line;
        {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), text.size());
        }
        QVERIFY(program.start());
        QVERIFY2(!program.waitForWindow(30000).isEmpty(), "the main window did not show");

        ClipboardSetter clipboard;
        clipboard.copy("nouvelle capture");
        // Appended to the file, which keeps every byte it had.
        const QByteArray expected = text + "\r\n\r\nnouvelle capture";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(capture).size() == expected.size(), 20000);
        const auto digest = [](const QByteArray &bytes) {
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        };
        QCOMPARE(digest(fileBytes(capture)), digest(expected));
        QCOMPARE(program.closeWindow(), 0);
        QCOMPARE(digest(fileBytes(capture)), digest(expected));
    }

    void editingThroughTheWindow()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("un\r\ndeux");
        }
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowactivate", "--sync", window});
        ClipboardSetter clipboard;

        // Typing, then Ctrl+Z: the typing is undone. A capture then saves
        // the pane, which shows what the pane holds.
        keys({"ctrl+End"});
        runTool("xdotool", {"type", "--delay", "50", " trois"});
        keys({"ctrl+z"});
        clipboard.copy("quatre");
        QTRY_COMPARE(fileBytes(capture), QByteArray("un\r\ndeux\r\n\r\nquatre"));

        // Select the capture (made while the user worked in the window, it
        // went in aside: the caret stayed after "deux"), cut it with the
        // pane's own key (the window's "Couper" is off: nothing was selected
        // when availability was last worked out) and paste it at the start;
        // the paste saves the pane.
        runTool("xdotool", {"windowactivate", "--sync", window});
        keys({"shift+ctrl+End", "ctrl+x"});
        keys({"ctrl+Home", "ctrl+v"});
        QTRY_COMPARE(fileBytes(capture), QByteArray("\r\n\r\nquatreun\r\ndeux"));

        // Find "deux" ("Suivant" gives the pane the focus back) and cut it
        // with the pane's own key (the window's "Couper" is off: nothing was
        // selected when availability was last worked out); the next capture
        // saves the pane.
        keys({"ctrl+f"});
        QVERIFY(!program.waitForWindowNamed("Rechercher").isEmpty());
        runTool("xdotool", {"type", "--delay", "50", "deux"});
        keys({"Return"});
        QTest::qWait(300);
        keys({"ctrl+x"});
        clipboard.copy("cinq");
        QTRY_COMPARE(fileBytes(capture), QByteArray("\r\n\r\nquatreun\r\n\r\n\r\ncinq"));

        // "Nouveau" empties the pane and the file.
        keys({"ctrl+n"});
        QTRY_COMPARE(fileBytes(capture), QByteArray());
        QCOMPARE(program.closeWindow(), 0);
    }

    // A copy made while the user types in the window goes in aside: the
    // next key goes on the user's line, and the capture stays whole.
    void aCaptureIsNotTheTargetOfTheNextKey()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old note");
        }
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowactivate", "--sync", window});
        keys({"ctrl+End"});
        runTool("xdotool", {"type", "--delay", "50", "abc"});
        ClipboardSetter clipboard;
        clipboard.copy("CAPTURED");
        QTRY_VERIFY(fileBytes(capture).endsWith("CAPTURED"));
        runTool("xdotool", {"type", "--delay", "50", "d"});
        clipboard.copy("SECOND");
        QTRY_COMPARE(fileBytes(capture), QByteArray("old noteabcd\r\n\r\nCAPTURED\r\n\r\nSECOND"));
        QCOMPARE(program.closeWindow(), 0);
    }

    // Keys typed while the window is busy (copying a pane of 30 MB) land
    // before a copy made after them.
    void keysTypedBeforeACopyLandBeforeIt()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        const QByteArray line = "Une ligne parmi tant d'autres, 0123456789\r\n";
        const QByteArray text = line.repeated(30 * 1024 * 1024 / line.size());
        {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), text.size());
        }
        QVERIFY(program.start());
        const QString window = program.waitForWindow(30000);
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowactivate", "--sync", window});
        // The whole text in, the caret at the end.
        QTest::qWait(3000);
        keys({"ctrl+End"});
        QTest::qWait(500);
        runTool("xdotool", {"key", "ctrl+a", "ctrl+c", "ctrl+End"});
        runTool("xdotool", {"type", "--delay", "5", "[typed]"});
        ClipboardSetter clipboard;
        clipboard.copy("after typing");
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(capture).endsWith("after typing"), 30000);
        QVERIFY2(fileBytes(capture).endsWith("[typed]\r\n\r\nafter typing"),
                 fileBytes(capture).right(60).constData());
        QCOMPARE(program.closeWindow(), 0);
    }

    // Keys and the pane's menu during the load of a 300 MB capture file
    // make the window wait for nothing: Ctrl+Z and Ctrl+Y no longer wait
    // for the whole file to be in.
    void theWindowAnswersWhileABigFileLoads()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block =
                QByteArray("Une ligne parmi tant d'autres\r\n").repeated(1 << 15);
            for (qint64 written = 0; written < qint64(300) << 20; written += block.size())
                QCOMPARE(file.write(block), block.size());
        }
        const qint64 oldSize = QFileInfo(capture).size();
        QVERIFY(program.start());
        const QString window = program.waitForWindow(20000);
        QVERIFY(!window.isEmpty());
        PingWatch ping(window);
        runTool("xdotool", {"windowactivate", "--sync", window});
        keys({"ctrl+z", "ctrl+y", "a", "b", "ctrl+z", "Menu", "Escape"});
        ClipboardSetter clipboard;
        clipboard.copy("après le chargement");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(capture).size() > oldSize, 60000);
        QVERIFY(fileBytes(capture).endsWith("\r\n\r\naprès le chargement"));
        QVERIFY2(ping.answered() > 0, "the window was never reached");
        QVERIFY2(ping.longestMs() < 1000,
                 qPrintable(QString("a ping waited %1 ms").arg(ping.longestMs())));
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndPane)
#include "tst_e2e_pane.moc"
