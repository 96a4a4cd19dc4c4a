// The real program against clipboard owners that answer slowly, stall, lie
// or never stop, owners of the test's own (tools/clipbench): on X11, and on
// sway through data control (run through scripts/with-wayland.sh). In every
// case the next healthy copy lands within a second of being made, the
// program's memory stays within 512 MiB of its idle level, its window
// answers every ping within a second, and it keeps running.

#include "tests/e2e/DesktopDriver.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

namespace
{

bool onWayland()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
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
        QVERIFY2(ping->longestMs() < 1000,
                 qPrintable(QString("a ping waited %1 ms").arg(ping->longestMs())));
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
                  "scripts/with-wayland.sh sway");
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
        QVERIFY2(watched.waitForCapture(next, 1000),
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

    // A slow owner, as LibreOffice is with a large text, is waited for: its
    // first byte comes after 20 s, and its copy is captured whole.
    void aSlowOwnerIsCapturedWhole()
    {
        Watched watched;
        QVERIFY(watched.start());
        const QByteArray line = "une ligne lente\r\n";
        auto owner = startClipbench(
            {"behave", "60000", "slow", "20000", QString::fromUtf8(line), "20000"});
        QVERIFY(watched.waitForCapture(line.repeated(20000), 40000));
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
        QVERIFY(watched.waitForCapture("deux fois", 2000));
        auto burst = startClipbench({"burst", watched.program.file("Grab_All.txt"), "15", "100"});
        QVERIFY(burst->waitForFinished(30000));
        const QString said = QString::fromUtf8(burst->readAllStandardOutput());
        QVERIFY2(said.contains("15 of 15"), qPrintable(said));
        const QByteArray file = fileBytes(watched.program.file("Grab_All.txt"));
        QVERIFY(!file.contains('\x01'));
        watched.checkHealth();
        owner->kill();
        owner->waitForFinished();
    }

    // Formats that do not exist, 100,000 a copy, twenty times: the program
    // asks the server for none of their names and keeps no memory of them.
    void formatsThatDoNotExistCostNoMemory()
    {
        if (onWayland())
            QSKIP("X11 owners only");
        Watched watched;
        QVERIFY(watched.start());
        for (int round = 0; round < 20; ++round) {
            const QString text = QString("formats %1").arg(round);
            auto owner = startClipbench({"behave", "60000", "manytargets", "0", text});
            QVERIFY(watched.waitForCapture(text.toUtf8(), 2000));
            owner->kill();
            owner->waitForFinished();
        }
        QTest::qWait(500);
        const qint64 grown = residentBytes(watched.program.pid()) - watched.idle;
        QVERIFY2(grown < qint64(32) << 20, qPrintable(QString("%1 MB more").arg(grown >> 20)));
        watched.checkHealth();
    }

    // A large copy, then the clipboard replaced 2,000 times a second for
    // four seconds: the program keeps capturing, and the next copy lands.
    void aFloodOfReplacements()
    {
        if (!onWayland())
            QSKIP("data control only");
        Watched watched;
        QVERIFY(watched.start());
        auto large = startClipbench({"huge", "60000", "15"});
        QTest::qWait(500);
        auto flood = startClipbench({"flood", "4000", "2000"});
        QVERIFY(flood->waitForFinished(30000));
        ClipboardSetter healthy;
        healthy.copy("après le déluge");
        QVERIFY(watched.waitForCapture("après le déluge", 1000));
        QVERIFY(watched.program.errors().isEmpty());
        watched.checkHealth();
        large->kill();
        large->waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestEndToEndOwners)
#include "tst_e2e_owners.moc"
