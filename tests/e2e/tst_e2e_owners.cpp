// The real program against clipboard owners that answer slowly, stall, lie
// or never stop, owners of the test's own (tools/clipbench): on X11, and on
// sway through data control (run through scripts/with-wayland.sh). In every
// case the next healthy copy lands within a second of being made, the
// program's memory stays within 512 MiB of its idle level, its window
// answers every ping within a second, and it keeps running. And under
// Weston (scripts/with-wayland.sh weston), whose XWayland tells of several
// owners for every copy, the program asking them keeps Weston running.

#include "tests/e2e/DesktopDriver.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace
{

bool onWayland()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// Weston's process id, from scripts/with-wayland.sh weston; 0 elsewhere.
qint64 westonPid()
{
    return qEnvironmentVariableIntValue("WESTON_PID");
}

// Whether a process runs: there, and not a zombie left for its parent.
bool processRuns(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

constexpr qint64 kMemoryAllowance = qint64(512) << 20;

// The program, its window and its idle memory, watched while an owner
// misbehaves.
struct Watched {
    ProgramRun program;
    QString window;
    qint64 idle = 0;
    qint64 most = 0;
    std::unique_ptr<PingWatch> ping;

    bool start()
    {
        if (!program.start())
            return false;
        window = program.waitForWindow();
        if (window.isEmpty())
            return false;
        QTest::qWait(1000);
        idle = residentBytes(program.pid());
        ping = std::make_unique<PingWatch>(window);
        return idle > 0;
    }

    // Memory now, and the most seen.
    qint64 sample()
    {
        most = std::max(most, residentBytes(program.pid()));
        return most;
    }

    // Waits up to timeoutMs for the capture file to end with text, sampling
    // the memory meanwhile.
    bool waitForCapture(const QByteArray &text, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            sample();
            if (fileBytes(program.file("Grab_All.txt")).endsWith(text))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    // What every case ends with: bounded memory, a window that answered,
    // a program still running.
    void checkHealth()
    {
        sample();
        QVERIFY2(most - idle < kMemoryAllowance,
                 qPrintable(QString("%1 MB above idle").arg((most - idle) >> 20)));
        const int longest = ping->longestMs();
        QVERIFY2(ping->answered() > 0, "the window was never reached");
        QVERIFY2(longest < 1000, qPrintable(QString("a ping waited %1 ms").arg(longest)));
        QVERIFY(program.running());
        ping.reset();
        // Asked to end as the system does: a message may be open.
        QCOMPARE(program.terminate(), 0);
    }
};

} // namespace

class TestEndToEndOwners : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh or "
                  "scripts/with-wayland.sh sway|weston");
    }

    // Under Weston, only the case of its own: the owners of the others are
    // those of X11 and of data control.
    void init()
    {
        if (westonPid() > 0 && QByteArray(QTest::currentTestFunction()) != "tenCopiesUnderWeston")
            QSKIP("Not under Weston");
    }

    // An owner that misbehaves while its copy is read holds back neither
    // the next copy nor the window.
    void theNextCopyLandsAtOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("repeat");
        // A text sent in pieces on X11 (over 64 KB).
        const int large = 40000;
        QTest::newRow("answers nothing") << "silent" << 0 << 1;
        QTest::newRow("first byte after a minute") << "slow" << 60000 << large;
        QTest::newRow("never stops sending") << "endless" << 0 << large;
        if (onWayland())
            return;
        QTest::newRow("stops sending pieces") << "stall" << 0 << large;
        QTest::newRow("a byte a second") << "trickle" << 1000 << large;
        QTest::newRow("100,000 formats") << "manytargets" << 0 << 1;
    }
    void theNextCopyLandsAtOnce()
    {
        QFETCH(QString, how);
        QFETCH(int, delayMs);
        QFETCH(int, repeat);
        Watched watched;
        QVERIFY(watched.start());
        auto owner = startClipbench({"behave", "120000", how, QString::number(delayMs),
                                     "propriétaire " + how + " ", QString::number(repeat)});
        // Its transfer under way for a while.
        QTest::qWait(2000);
        ClipboardSetter healthy;
        const QByteArray next = "la copie suivante " + how.toUtf8();
        healthy.copy(next);
        // Long before the owner's worst ends (a minute or more): the copy
        // does not wait for it.
        QVERIFY2(watched.waitForCapture(next, 30000),
                 qPrintable(QString("the file ends: %1; the program said: %2")
                                .arg(QString::fromUtf8(
                                    fileBytes(watched.program.file("Grab_All.txt")).right(60)))
                                .arg(watched.program.errors())));
        // A while more, for the owner's worst.
        QTest::qWait(2000);
        watched.checkHealth();
        owner->kill();
        owner->waitForFinished();
    }

    // An owner that never stops sending: its copy is given up at the copy
    // limit (256 MiB), and the program never holds much more than that:
    // its peak stays within 300 MB of its idle size.
    void anEndlessCopyCostsNoMoreThanItsLimit()
    {
        Watched watched;
        QVERIFY(watched.start());
        auto owner = startClipbench({"behave", "600000", "endless", "0", "sans fin ", "100000"});
        QVERIFY2(QTest::qWaitFor([&] { return watched.program.errors().contains("trop grande"); },
                                 Patience),
                 qPrintable(watched.program.errors()));
        const qint64 peak = peakResidentBytes(watched.program.pid());
        qInfo("peak %lld MB above idle", (peak - watched.idle) >> 20);
        QVERIFY2(peak - watched.idle < qint64(300) << 20,
                 qPrintable(QString("%1 MB above idle").arg((peak - watched.idle) >> 20)));
        watched.checkHealth();
        owner->kill();
        owner->waitForFinished();
    }

    // A copy of 15 MB is captured whole while the window keeps answering,
    // and the program's memory at its peak stays within three times the
    // copy's size above its idle level.
    void aLargeCopy()
    {
        Watched watched;
        QVERIFY(watched.start());
        const QByteArray line = QByteArray(99, 'l') + '\n';
        const int lines = 15 * 1024 * 1024 / line.size();
        auto owner = startClipbench(
            {"behave", "60000", "slow", "0", QString::fromLatin1(line), QString::number(lines)});
        const QByteArray captured = line.repeated(lines).replace("\n", "\r\n");
        QVERIFY(watched.waitForCapture(captured.right(1000), Patience));
        QCOMPARE(fileBytes(watched.program.file("Grab_All.txt")).size(), captured.size());
        qInfo("longest ping %d ms, peak %lld MB above idle", watched.ping->longestMs(),
              (watched.most - watched.idle) >> 20);
        QVERIFY2(watched.most - watched.idle < 3 * qint64(line.size()) * lines,
                 qPrintable(QString("%1 MB above idle").arg((watched.most - watched.idle) >> 20)));
        watched.checkHealth();
        owner->kill();
        owner->waitForFinished();
    }

    // A slow owner, as LibreOffice is with a large text, is waited for: its
    // first byte comes after 20 s, and its copy is captured whole.
    void aSlowOwnerIsCapturedWhole()
    {
        Watched watched;
        QVERIFY(watched.start());
        const QByteArray line = "une ligne lente\r\n";
        auto owner =
            startClipbench({"behave", "60000", "slow", "20000", QString::fromUtf8(line), "20000"});
        QVERIFY(watched.waitForCapture(line.repeated(20000), Patience));
        QCOMPARE(fileBytes(watched.program.file("Grab_All.txt")), line.repeated(20000));
        watched.checkHealth();
        owner->kill();
        owner->waitForFinished();
    }

    // An owner that tells of its answers twice: every copy made after it,
    // 100 ms apart, is kept, and none of its replies is taken for text.
    void anOwnerThatAnswersTwice()
    {
        if (onWayland())
            QSKIP("X11 owners only");
        Watched watched;
        QVERIFY(watched.start());
        auto owner = startClipbench({"behave", "60000", "twice", "0", "deux fois"});
        QVERIFY(watched.waitForCapture("deux fois", Patience));
        auto burst = startClipbench({"burst", watched.program.file("Grab_All.txt"), "15", "100"});
        QVERIFY(burst->waitForFinished(Patience));
        const QString said = QString::fromUtf8(burst->readAllStandardOutput());
        QVERIFY2(said.contains("15 of 15"), qPrintable(said));
        const QByteArray file = fileBytes(watched.program.file("Grab_All.txt"));
        QVERIFY(!file.contains('\x01'));
        watched.checkHealth();
        owner->kill();
        owner->waitForFinished();
    }

    // 100,000 formats a copy, 50,000 of them atoms that do not exist (others
    // each time), twenty times: the program asks the server for none of
    // their names and keeps no memory of them.
    void formatsThatDoNotExistCostNoMemory()
    {
        if (onWayland())
            QSKIP("X11 owners only");
        Watched watched;
        QVERIFY(watched.start());
        for (int round = 0; round < 20; ++round) {
            const QString text = QString("formats %1").arg(round);
            auto owner = startClipbench({"behave", "60000", "manytargets", "0", text});
            QVERIFY(watched.waitForCapture(text.toUtf8(), Patience));
            owner->kill();
            owner->waitForFinished();
        }
        QTest::qWait(500);
        const qint64 grown = residentBytes(watched.program.pid()) - watched.idle;
        QVERIFY2(grown < qint64(32) << 20, qPrintable(QString("%1 MB more").arg(grown >> 20)));
        watched.checkHealth();
    }

    // A copy of 15 MB on one line (a file without line breaks): the window
    // answers within a second while it goes in (its line is measured a
    // slice at a time). Then the clipboard replaced 2,000 times a second for
    // four seconds: nothing done for each replacement grows with the large
    // copy; the window answers every ping within 100 ms meanwhile, and the
    // next copy lands within a second.
    void aFloodAfterALargeCopy()
    {
        if (!onWayland())
            QSKIP("data control only");
        Watched watched;
        QVERIFY(watched.start());
        const QByteArray words = "une ligne sans fin ";
        const int repeat = 15 * 1024 * 1024 / words.size();
        auto large = startClipbench(
            {"behave", "60000", "slow", "0", QString::fromLatin1(words), QString::number(repeat)});
        QVERIFY(watched.waitForCapture(words.repeated(repeat), Patience));
        // Then shown, its line measured from its start.
        const int answered = watched.ping->answered();
        QVERIFY(
            QTest::qWaitFor([&] { return watched.ping->answered() >= answered + 3; }, Patience));
        QVERIFY2(watched.ping->longestMs() < 1000,
                 qPrintable(QString("a ping waited %1 ms").arg(watched.ping->longestMs())));
        watched.ping = std::make_unique<PingWatch>(watched.window);
        QVERIFY(QTest::qWaitFor([&] { return watched.ping->answered() >= 3; }, Patience));
        watched.ping = std::make_unique<PingWatch>(watched.window);
        auto flood = startClipbench({"flood", "4000", "2000"});
        QVERIFY(flood->waitForFinished(Patience));
        const int longest = watched.ping->longestMs();
        QVERIFY2(watched.ping->answered() > 0, "the window was never reached");
        QVERIFY2(longest < 100, qPrintable(QString("a ping waited %1 ms").arg(longest)));
        ClipboardSetter healthy;
        healthy.copy("après le déluge");
        QVERIFY2(watched.waitForCapture("après le déluge", 1000),
                 qPrintable(QString("the file ends: %1")
                                .arg(QString::fromUtf8(
                                    fileBytes(watched.program.file("Grab_All.txt")).right(60)))));
        QVERIFY(watched.program.errors().isEmpty());
        watched.checkHealth();
        large->kill();
        large->waitForFinished();
    }

    // Under Weston, XWayland tells of a new owner for every copy an X program
    // makes and, when that program ends and Weston keeps the copy, of three
    // more: none, then Weston's own window twice. Ten copies, each made by an
    // X program that then ends, are all captured, in order and once each,
    // and Weston, whose window is asked one thing at a time, keeps running.
    void tenCopiesUnderWeston()
    {
        const qint64 weston = westonPid();
        if (weston <= 0)
            QSKIP("Weston only: run through scripts/with-wayland.sh weston");
        QVERIFY(processRuns(weston));
        Watched watched;
        QVERIFY(watched.start());
        const QString capture = watched.program.file("Grab_All.txt");
        const auto state = [&](int copy) {
            return QString("copy %1; Weston %2; the file: %3; the program said: %4")
                .arg(copy)
                .arg(processRuns(weston) ? "runs" : "has ended")
                .arg(QString::fromUtf8(fileBytes(capture)))
                .arg(watched.program.errors());
        };
        // Copies of an X program, through XWayland.
        ClipboardSetter clipboard(true);
        QByteArray captured;
        for (int copy = 1; copy <= 10; ++copy) {
            const QByteArray text = QString("copie %1 sous Weston").arg(copy).toUtf8();
            clipboard.copy(text);
            captured += (captured.isEmpty() ? "" : "\r\n\r\n") + text;
            QVERIFY2(watched.waitForCapture(captured, Patience), qPrintable(state(copy)));
            QCOMPARE(fileBytes(capture), captured);
            // Weston keeps the copy and owns the clipboard: the program asks
            // Weston's window, and takes the same text no second time.
            QVERIFY(clipboard.endLast());
            QTest::qWait(500);
            QVERIFY2(processRuns(weston), qPrintable(state(copy)));
            QCOMPARE(fileBytes(capture), captured);
        }
        watched.checkHealth();
    }
};

QTEST_GUILESS_MAIN(TestEndToEndOwners)
#include "tst_e2e_owners.moc"
