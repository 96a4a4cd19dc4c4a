// The pane of the real program under X: a capture file of 50 MB, and the
// editing commands through the window's keys, checked in the capture file
// that auto-save writes.

#include "tests/e2e/DesktopDriver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>

namespace
{

void keys(const QStringList &names)
{
    runTool("xdotool", QStringList{"key", "--delay", "50"} + names);
}

// A capture file of 500 MB: this block of lines, again and again.
const QByteArray kBigBlock = QByteArray("Une ligne parmi tant d'autres\r\n").repeated(1 << 15);
constexpr int kBigBlocks = 500;
const qint64 kBigSize = kBigBlocks * kBigBlock.size();

void writeBigFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int n = 0; n < kBigBlocks; ++n)
        QCOMPARE(file.write(kBigBlock), kBigBlock.size());
}

// The fingerprint of the big file followed by end, and of a file.
QByteArray bigHash(const QByteArray &end)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int n = 0; n < kBigBlocks; ++n)
        hash.addData(kBigBlock);
    hash.addData(end);
    return hash.result();
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

// Whether the program has a file open in its folder other than the
// capture file, written past that many bytes.
bool writingBeside(const ProgramRun &program, qint64 bytes)
{
    const QString fds = QString("/proc/%1/fd").arg(program.pid());
    for (const QString &fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + "/" + fd);
        // The file the descriptor is open on, as it grows.
        if (target.startsWith(program.dir() + "/") && target != program.file("Grab_All.txt") &&
            QFileInfo(fds + "/" + fd).size() > bytes)
            return true;
    }
    return false;
}

// The program on the big file, all in: a copy made as it shows saved after
// the file's bytes, then "xyz" typed at the end of the pane. What follows
// the big file's bytes on disk, and in the pane.
struct BigFileEdited {
    ProgramRun program;
    ClipboardSetter clipboard;
    const QString capture = program.file("Grab_All.txt");
    QString window;
    const QByteArray saved = "\r\n\r\nchargé";
    const QByteArray edited = saved + "xyz";

    bool ready()
    {
        writeBigFile(capture);
        if (!program.start() || (window = program.waitForWindow()).isEmpty())
            return false;
        runTool("xdotool", {"windowactivate", "--sync", window});
        clipboard.copy("chargé");
        if (!QTest::qWaitFor([&] { return QFileInfo(capture).size() == kBigSize + saved.size(); },
                             Patience))
            return false;
        keys({"ctrl+End", "x", "y", "z"});
        return true;
    }
};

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
        QVERIFY2(!program.waitForWindow().isEmpty(), "the main window did not show");

        ClipboardSetter clipboard;
        clipboard.copy("nouvelle capture");
        // Appended to the file, which keeps every byte it had.
        const QByteArray expected = text + "\r\n\r\nnouvelle capture";
        QTRY_VERIFY(QFileInfo(capture).size() == expected.size());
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
        // Found, selected in the pane, which has the keys again.
        QTRY_COMPARE(runTool("xclip", {"-o", "-selection", "primary"}), QString("deux"));
        QTRY_COMPARE(runTool("xdotool", {"getactivewindow"}).trimmed(), window);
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
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowactivate", "--sync", window});
        // The whole text in: a copy lands only once it is.
        ClipboardSetter clipboard;
        clipboard.copy("loaded");
        QTRY_VERIFY(fileBytes(capture).endsWith("\r\n\r\nloaded"));
        runTool("xdotool", {"key", "ctrl+a", "ctrl+c", "ctrl+End"});
        runTool("xdotool", {"type", "--delay", "5", "[typed]"});
        clipboard.copy("after typing");
        QTRY_VERIFY(fileBytes(capture).endsWith("after typing"));
        QVERIFY2(fileBytes(capture).endsWith("[typed]\r\n\r\nafter typing"),
                 fileBytes(capture).right(60).constData());
        QCOMPARE(program.closeWindow(), 0);
    }

    // Keys and the pane's menu during the load of a 300 MB capture file
    // make the window wait for nothing: Ctrl+Z and Ctrl+Y no longer wait
    // for the whole file to be in.
    // A 500 MB capture file: while it loads, undo, typing and the pane's
    // menu leave the window answering; a copy made meanwhile lands after.
    void theWindowAnswersWhileABigFileLoads()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        writeBigFile(capture);
        const qint64 oldSize = QFileInfo(capture).size();
        QElapsedTimer loading;
        loading.start();
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        PingWatch ping(window);
        runTool("xdotool", {"windowactivate", "--sync", window});
        keys({"ctrl+z", "ctrl+y", "a", "b", "ctrl+z", "Menu", "Escape"});
        ClipboardSetter clipboard;
        clipboard.copy("après le chargement");
        QTRY_VERIFY(QFileInfo(capture).size() > oldSize);
        QVERIFY(fileBytes(capture).endsWith("\r\n\r\naprès le chargement"));
        const QString unanswered = ping.unansweredDuring(loading.elapsed());
        QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered));
        QCOMPARE(program.closeWindow(), 0);
    }

    // After an edit in a 500 MB pane, the next copy makes the program
    // rewrite the whole file: the window answers throughout, and the copy
    // is on disk once the file is written.
    void theWindowAnswersWhileABigFileIsRewritten()
    {
        BigFileEdited big;
        QVERIFY(big.ready());
        PingWatch ping(big.window);
        QElapsedTimer rewriting;
        rewriting.start();
        big.clipboard.copy("après la modification");
        const QByteArray after = big.edited + "\r\n\r\naprès la modification";
        QTRY_COMPARE(QFileInfo(big.capture).size(), kBigSize + after.size());
        const QString unanswered = ping.unansweredDuring(rewriting.elapsed());
        QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered));
        QCOMPARE(hashOf(big.capture), bigHash(after));
        QCOMPARE(big.program.closeWindow(), 0);
    }

    // Killed during that rewrite, the program leaves the file as it was or
    // as it was being written, whole.
    void killedDuringARewriteTheFileStaysWhole()
    {
        BigFileEdited big;
        QVERIFY(big.ready());
        const QByteArray before = big.saved;
        big.clipboard.copy("après la modification");
        // Killed once the new file is being written beside the old one
        // (unnamed until it takes the old one's place): 50 MB of it written.
        QTRY_VERIFY(writingBeside(big.program, qint64(50) << 20));
        big.program.signal(SIGKILL);
        big.program.waitForExit();
        const QByteArray after = big.edited + "\r\n\r\naprès la modification";
        const qint64 size = QFileInfo(big.capture).size();
        QVERIFY2(size == kBigSize + before.size() || size == kBigSize + after.size(),
                 qPrintable(QString("%1 bytes").arg(size)));
        QCOMPARE(hashOf(big.capture), bigHash(size == kBigSize + before.size() ? before : after));
    }
};

QTEST_GUILESS_MAIN(TestEndToEndPane)
#include "tst_e2e_pane.moc"
