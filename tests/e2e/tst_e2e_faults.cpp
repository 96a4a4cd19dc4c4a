// Nothing lost, nothing leaked: the real program killed during captures, on
// a full disk and a read-only folder, with secret, odd and huge clipboards,
// and with a clipboard owner that never answers.

#include "tests/e2e/DesktopDriver.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace
{

// The captures of a burst after the text that was there before: each one
// whole, joined by a blank line, in the order copied.
bool wholeCaptures(const QByteArray &file, const QByteArray &before, QString *why)
{
    if (!file.startsWith(before)) {
        *why = "the earlier text is not kept whole";
        return false;
    }
    const QString rest = QString::fromUtf8(file.mid(before.size()));
    if (rest.isEmpty())
        return true;
    if (!rest.startsWith("\r\n\r\n")) {
        *why = "a capture without its joint: " + rest.left(40);
        return false;
    }
    const QRegularExpression capture("^rafale \\d+ n(\\d+) fin$");
    int last = -1;
    for (const QString &piece : rest.mid(4).split("\r\n\r\n")) {
        const QRegularExpressionMatch m = capture.match(piece);
        if (!m.hasMatch() || m.captured(1).toInt() <= last) {
            *why = "a capture cut or out of order: " + piece;
            return false;
        }
        last = m.captured(1).toInt();
    }
    return true;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(Patience) && process.exitCode() == 0;
}

} // namespace

class TestEndToEndFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
    }

    void secretsAreNeverCaptured_data()
    {
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("KDE password manager") << QStringList{"x-kde-passwordManagerHint", "secret"};
        QTest::newRow("macOS concealed type") << QStringList{"org.nspasteboard.ConcealedType", "1"};
        QTest::newRow("kept out of clipboard monitors")
            << QStringList{"ExcludeClipboardContentFromMonitorProcessing", "1"};
    }
    void secretsAreNeverCaptured()
    {
        QFETCH(QStringList, marks);
        ProgramRun program;
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        auto secret = startClipbench(QStringList{"offer", "3000", "mot de passe"} + marks);
        QTest::qWait(1000);
        QCOMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray());
        secret->kill();
        secret->waitForFinished();
        ClipboardSetter clipboard;
        clipboard.copy("public");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("public"));
        QCOMPARE(program.closeWindow(), 0);
    }

    void oddClipboardsLoseNothing()
    {
        ProgramRun program;
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        int n = 0;
        const auto nextIsCaptured = [&] {
            const QByteArray text = "suivant " + QByteArray::number(++n);
            clipboard.copy(text);
            QTRY_VERIFY(fileBytes(capture).endsWith(text));
        };
        nextIsCaptured();

        // A NUL byte and bytes that are not UTF-8.
        for (const char *hex : {"6100620063", "c328ffe282"}) {
            auto odd = startClipbench({"raw", "1500", hex});
            QTest::qWait(800);
            odd->kill();
            odd->waitForFinished();
            nextIsCaptured();
        }

        // 100 MB of text.
        auto huge = startClipbench({"huge", "60000", "100"});
        QTRY_VERIFY(QFileInfo(capture).size() > 100 * 1024 * 1024);
        huge->kill();
        huge->waitForFinished();
        nextIsCaptured();

        // An owner that never answers: a bounded wait, then the next copy.
        auto mute = startClipbench({"offer", "60000", "muet"});
        ::kill(pid_t(mute->processId()), SIGSTOP);
        nextIsCaptured();
        mute->kill();
        mute->waitForFinished();
        QCOMPARE(program.closeWindow(), 0);
    }

    // The clipboard is read on a connection of its own: an owner that
    // answers nothing delays neither the next copy nor the window (clicks
    // in the pane and a key typed after them are handled at once, not after
    // a wait for the owner each), and an owner gone in the middle of a large
    // text leaves nothing of it.
    void noOwnerMakesTheWindowWait()
    {
        ProgramRun program;
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowactivate", "--sync", window});
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        clipboard.copy("avant");
        QTRY_COMPARE(fileBytes(capture), QByteArray("avant"));

        auto mute = startClipbench({"mute", "60000", "muet"});
        runTool("xdotool", {"mousemove", "--window", window, "300", "200"});
        // Three single clicks, not a triple one.
        runTool("xdotool", {"click", "--repeat", "3", "--delay", "600", "1"});
        runTool("xdotool", {"key", "z"});
        clipboard.copy("suivant");
        // Well within the time an owner is given to answer.
        QTRY_COMPARE(fileBytes(capture), QByteArray("avantz\r\n\r\nsuivant"));
        mute->kill();
        mute->waitForFinished();

        auto cut = startClipbench({"cut", "60000", "20"});
        QTest::qWait(1000);
        cut->kill();
        cut->waitForFinished();
        clipboard.copy("après");
        QTRY_COMPARE(fileBytes(capture), QByteArray("avantz\r\n\r\nsuivant\r\n\r\napr\xC3\xA8s"));
        QCOMPARE(program.closeWindow(), 0);
    }

    void killedDuringCaptures()
    {
        QTemporaryDir dir;
        ProgramRun program(dir.path());
        const QString capture = program.file("Grab_All.txt");
        QFile seed(capture);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("ancien texte");
        seed.close();
        QByteArray before = "ancien texte";
        for (int trial = 0; trial < 100; ++trial) {
            QVERIFY(program.start());
            QVERIFY(!program.waitForWindow().isEmpty());
            auto burst = startClipbench({"burst", capture, "20", "5"});
            QTest::qWait(int(QRandomGenerator::global()->bounded(150)));
            program.signal(SIGKILL);
            program.waitForExit();
            burst->kill();
            burst->waitForFinished();

            const QByteArray after = fileBytes(capture);
            QString why;
            QVERIFY2(wholeCaptures(after, before, &why),
                     qPrintable(QString("trial %1: %2").arg(trial).arg(why)));
            before = after;
            const QByteArray settings = fileBytes(program.file("Grabnote.ini"));
            QVERIFY(settings == "<missing>" || settings.count('\n') == 32);
        }
    }

    void fullDiskAndReadOnlyFolder()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small file system takes root");
        QTemporaryDir dir;
        const QString mount = dir.filePath("disk");
        QVERIFY(QDir().mkpath(mount));
        QVERIFY(run("mount", {"-t", "tmpfs", "-o", "size=40m", "tmpfs", mount}));
        auto unmount = qScopeGuard([&] { run("umount", {"-l", mount}); });
        {
            ProgramRun program(mount);
            const QString capture = program.file("Grab_All.txt");
            QVERIFY(program.start());
            const QString window = program.waitForWindow();
            QVERIFY(!window.isEmpty());
            ClipboardSetter clipboard;
            clipboard.copy("un");
            QTRY_COMPARE(fileBytes(capture), QByteArray("un"));

            // Full: the file keeps what it had; the pane keeps the capture
            // (longer than the room left in the file's last page).
            run("sh", {"-c", "dd if=/dev/zero of=" + mount + "/filler bs=4k 2>/dev/null; true"});
            const QByteArray deux = "deux " + QByteArray(20000, 'x');
            auto owner = copyUntilRead(deux);
            QTest::qWait(800);
            QCOMPARE(fileBytes(capture), QByteArray("un"));
            // Space again: the next save holds everything.
            QFile::remove(mount + "/filler");
            clipboard.copy("trois");
            const QByteArray three = "un\r\n\r\n" + deux + "\r\n\r\ntrois";
            QTRY_COMPARE(fileBytes(capture), three);

            // Read-only: nothing saved, and the program asks before ending.
            QVERIFY(run("mount", {"-o", "remount,ro", mount}));
            owner = copyUntilRead("quatre");
            QTest::qWait(800);
            QCOMPARE(fileBytes(capture), three);
            runTool("wmctrl", {"-i", "-c", window});
            const QString question = program.waitForWindowNamed("Grabnote");
            QVERIFY2(!question.isEmpty(), "no question before ending");
            runTool("wmctrl", {"-i", "-c", question}); // "Annuler": the program goes on
            QCOMPARE(program.waitForExit(1000), -1);
            QVERIFY(run("mount", {"-o", "remount,rw", mount}));
            clipboard.copy("cinq");
            QTRY_COMPARE(fileBytes(capture), three + "\r\n\r\nquatre\r\n\r\ncinq");
            QCOMPARE(program.closeWindow(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestEndToEndFaults)
#include "tst_e2e_faults.moc"
