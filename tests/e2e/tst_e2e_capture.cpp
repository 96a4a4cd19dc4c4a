// The real program under X: first run, copies made by another program, and
// what was on the clipboard before start.

#include "tests/e2e/DesktopDriver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestEndToEndCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
    }

    void firstRunInAnEmptyFolder()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY2(!window.isEmpty(), "the main window did not show");

        const QString capture = program.file("Grab_All.txt");
        QTRY_VERIFY(QFileInfo::exists(capture));
        QCOMPARE(fileBytes(capture), QByteArray());
        QCOMPARE(QFileInfo(capture).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        QTRY_VERIFY(
            runTool("xdotool", {"getwindowgeometry", window}).contains("Geometry: 648x400"));
        // No task bar entry: the program lives in the notification area.
        QTRY_VERIFY(runTool("xprop", {"-id", window, "_NET_WM_STATE"})
                        .contains("_NET_WM_STATE_SKIP_TASKBAR"));

        runTool("import", {"-window", "root", ARTIFACTS_DIR "/main-window.png"});
        QCOMPARE(program.closeWindow(), 0);
        QCOMPARE(fileBytes(capture), QByteArray());
    }

    void copiesReachTheCaptureFile()
    {
        ProgramRun program;
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;

        copyTheUsualRun(clipboard, capture);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(program.closeWindow(), 0);
        QCOMPARE(fileBytes(capture), UsualRunCaptured);
    }

    void copiesWhileABigFileLoadsAreAllKept()
    {
        // The load is seen as a screen reader sees it: its progress bar on
        // show.
        AccessibilityBus atspi;
        QVERIFY(atspi.started());
        // A 200 MB capture file, as the program writes it.
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        QCryptographicHash expected(QCryptographicHash::Sha256);
        {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block = QByteArray("Une ligne de texte copi\xC3\xA9"
                                                "e, comme tant d'autres\r\n")
                                         .repeated(1 << 15);
            for (qint64 written = 0; written < 200 << 20; written += block.size()) {
                QCOMPARE(file.write(block), block.size());
                expected.addData(block);
            }
        }
        giveToTestUser(capture);
        const qint64 oldSize = QFileInfo(capture).size();

        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        AtSpiReader reader;
        // Copies made as the window shows, each once the program has read
        // it: as long as the file is still going into the pane, the file is
        // not touched; they all land after it, in order, however soon the
        // load ends.
        const QList<QByteArray> copies{"premier", "deuxi\xC3\xA8me", "troisi\xC3\xA8me"};
        std::vector<std::unique_ptr<QProcess>> owners;
        bool seenLoading = false;
        for (const QByteArray &copy : copies) {
            owners.push_back(copyUntilRead(copy));
            const qint64 size = QFileInfo(capture).size();
            if (!reader.ask({"states", "Chargement du fichier"}).isEmpty()) {
                seenLoading = true;
                QCOMPARE(size, oldSize);
            }
        }
        if (!seenLoading)
            qInfo("the file was all in before the first copy: only the order is checked");
        QByteArray end;
        for (const QByteArray &copy : copies)
            end += "\r\n\r\n" + copy;
        expected.addData(end);
        QTRY_COMPARE(QFileInfo(capture).size(), oldSize + end.size());
        QCOMPARE(program.closeWindow(), 0);
        for (const auto &owner : owners)
            owner->kill();

        QFile file(capture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCryptographicHash actual(QCryptographicHash::Sha256);
        QVERIFY(actual.addData(&file));
        QCOMPARE(actual.result().toHex(), expected.result().toHex());
    }

    // Rounds of a 20 MB copy emptied away with "Nouveau" (Ctrl+N): the
    // memory each round took comes back to within 40 MB of the idle size
    // (the emptying can be undone, so a round's text is kept until the next
    // copy), and the program is no bigger after the last round than after
    // the first. On one line, the line's layout goes too.
    void memoryComesBackAfterNouveau_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<int>("rounds");
        QTest::newRow("in lines") << QByteArray("\n") << 10;
        QTest::newRow("on one line") << QByteArray(" ") << 3;
    }
    void memoryComesBackAfterNouveau()
    {
        QFETCH(QByteArray, lineEnd);
        QFETCH(int, rounds);
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        {
            // Start-up handled: the window answers a ping.
            PingWatch ping(window);
            QTRY_VERIFY_WITH_TIMEOUT(ping.answered() > 0, Patience);
        }
        const qint64 idle = residentBytes(program.pid());
        const QString capture = program.file("Grab_All.txt");
        qint64 first = 0;
        for (int round = 1; round <= rounds; ++round) {
            const QByteArray words = "tour " + QByteArray::number(round) +
                                     " : une ligne copi\xC3\xA9"
                                     "e" +
                                     lineEnd;
            const int repeat = (20 << 20) / words.size();
            auto owner = startClipbench({"behave", "60000", "slow", "0", QString::fromUtf8(words),
                                         QString::number(repeat)});
            // In the file with CR LF line ends, alone after the emptying.
            const QByteArray inFile = lineEnd == "\n" ? words.chopped(1) + "\r\n" : words;
            QTRY_COMPARE(QFileInfo(capture).size(), qint64(repeat) * inFile.size());
            QVERIFY(fileBytes(capture).endsWith(inFile));
            owner->kill();
            owner->waitForFinished();
            runTool("xdotool", {"windowactivate", "--sync", window});
            runTool("xdotool", {"key", "ctrl+n"});
            QTRY_COMPARE(QFileInfo(capture).size(), 0);
            // The saving lets the file's old text go once it is written.
            qint64 resident = 0;
            QTRY_VERIFY((resident = residentBytes(program.pid())) - idle < qint64(40) << 20);
            if (round == 1)
                first = resident;
            QVERIFY2(resident - first < qint64(40) << 20,
                     qPrintable(QString("round %1: %2 MB more than the first")
                                    .arg(round)
                                    .arg((resident - first) >> 20)));
        }
        QCOMPARE(program.closeWindow(), 0);
    }

    void quitFromTheMenuEndsTheProgram()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("kept");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("kept"));

        // "Quitter" is the last item of the pane's context menu.
        QVERIFY(!openMenu(program, window, 300, 250).isEmpty());
        runTool("xdotool", {"key", "Up", "Return"});
        QCOMPARE(program.waitForExit(), 0);
        QCOMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("kept"));
    }

    void keysInThePane()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        clipboard.copy("line one\nline two");
        QTRY_COMPARE(fileBytes(capture), QByteArray("line one\r\nline two"));

        // Type at the end, select all and copy in the pane: the copy is the
        // pane's own, not a capture (which would be added and saved).
        runTool("xdotool", {"windowactivate", "--sync", window});
        runTool("xdotool", {"key", "--window", window, "ctrl+End"});
        runTool("xdotool", {"type", "--window", window, " typed"});
        runTool("xdotool", {"key", "--window", window, "ctrl+a", "ctrl+c"});
        QTRY_COMPARE(runTool("xclip", {"-o", "-selection", "clipboard"}),
                     QString("line one\nline two typed"));
        QTest::qWait(500);
        QCOMPARE(fileBytes(capture), QByteArray("line one\r\nline two"));

        // "Nouveau" with auto-save on empties the capture file.
        runTool("xdotool", {"key", "--window", window, "ctrl+n"});
        QTRY_COMPARE(fileBytes(capture), QByteArray());
        QCOMPARE(program.closeWindow(), 0);
    }

    // A second start on the same folder brings the first program's window
    // back and ends: one program captures into the file.
    void aSecondStartBringsTheFirstToTheFront()
    {
        QTemporaryDir folder;
        ProgramRun first(folder.path());
        QVERIFY(first.start());
        const QString window = first.waitForWindow();
        QVERIFY(!window.isEmpty());
        minimise(window); // hidden in the tray
        QTRY_VERIFY(first.windowsNamed(" Grabnote").isEmpty());

        ProgramRun second(folder.path());
        QVERIFY(second.start());
        QCOMPARE(second.waitForExit(), 0);
        QTRY_VERIFY(!first.windowsNamed(" Grabnote").isEmpty());

        ClipboardSetter clipboard;
        clipboard.copy("once");
        QTRY_COMPARE(fileBytes(first.file("Grab_All.txt")), QByteArray("once"));
        QTest::qWait(500);
        QCOMPARE(fileBytes(first.file("Grab_All.txt")), QByteArray("once"));
        QCOMPARE(first.closeWindow(), 0);
    }

    void textCopiedBeforeStartIsNotCaptured()
    {
        ClipboardSetter clipboard;
        clipboard.copy("copied before start");
        QTRY_COMPARE(runTool("xclip", {"-o", "-selection", "clipboard"}),
                     QString("copied before start"));

        ProgramRun program;
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        const QString capture = program.file("Grab_All.txt");
        QTest::qWait(500);
        QCOMPARE(fileBytes(capture), QByteArray());

        clipboard.copy("copied after start");
        QTRY_COMPARE(fileBytes(capture), QByteArray("copied after start"));
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndCapture)
#include "tst_e2e_capture.moc"
