// The platform layer's pieces that need no display: reading a pipe from the
// event loop, and the window platform chosen at start.

#include "platform/PipeReader.h"
#include "platform/PlatformChoice.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

class TestPlatform : public QObject
{
    Q_OBJECT

    struct Result {
        bool called = false;
        int calls = 0;
        std::optional<QByteArray> bytes;
    };

    // Starts a reader on a fresh pipe; returns the write end.
    int startReader(Result &result, int silenceMs, QObject *parent, int deadlineMs = 60000)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        PipeReader::start(
            ends[0], silenceMs, deadlineMs,
            [&result](std::optional<QByteArray> bytes) {
                result.called = true;
                ++result.calls;
                result.bytes = std::move(bytes);
            },
            parent);
        return ends[1];
    }

private slots:
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }

    void windowPlatform_data()
    {
        QTest::addColumn<QByteArray>("userChoice");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("chosen");
        QTest::newRow("X display: X11") << QByteArray() << QByteArray(":0") << QByteArray("xcb");
        QTest::newRow("no X display: the toolkit's choice")
            << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("the user's choice stands")
            << QByteArray("wayland") << QByteArray(":1") << QByteArray();
    }

    void windowPlatform()
    {
        QFETCH(QByteArray, userChoice);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, chosen);
        QCOMPARE(windowPlatformFor(userChoice, display), chosen);
    }

    // A writer that trickles forever is given up at the deadline, though
    // it is never silent for long.
    void aTricklingWriterIsGivenUp()
    {
        QObject owner;
        Result result;
        const int writeEnd = startReader(result, 5000, &owner, 300);
        QVERIFY(writeEnd >= 0);
        QTimer trickle;
        connect(&trickle, &QTimer::timeout,
                [writeEnd] { [[maybe_unused]] const ssize_t n = ::write(writeEnd, "x", 1); });
        trickle.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(result.called, 3000);
        QCOMPARE(result.bytes, std::optional<QByteArray>());
        trickle.stop();
        ::close(writeEnd);
    }

    void aLargeTextArrivesWholeWhileTheLoopRuns()
    {
        QObject owner;
        Result result;
        const int writeEnd = startReader(result, 5000, &owner);
        QVERIFY(writeEnd >= 0);
        QByteArray text(20 * 1024 * 1024, 'x');
        for (int i = 0; i < text.size(); i += 4099)
            text[i] = char('a' + i % 26);
        // The writer blocks on a full pipe: it needs the reader to run in
        // the event loop meanwhile.
        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
        ticker.start(0);
        std::thread writer([&] {
            for (qsizetype at = 0; at < text.size();) {
                const ssize_t n = ::write(writeEnd, text.constData() + at, text.size() - at);
                if (n <= 0)
                    break;
                at += n;
            }
            ::close(writeEnd);
        });
        QTRY_VERIFY_WITH_TIMEOUT(result.called, 20000);
        writer.join();
        QVERIFY(result.bytes.has_value());
        QCOMPARE(result.bytes->size(), text.size());
        QVERIFY(*result.bytes == text);
        QVERIFY2(turns > 10, "the event loop did not run while the text arrived");
        QCOMPARE(result.calls, 1);
    }

    void anEmptyAnswer()
    {
        QObject owner;
        Result result;
        ::close(startReader(result, 5000, &owner));
        QTRY_VERIFY(result.called);
        QCOMPARE(result.bytes, std::optional<QByteArray>(QByteArray()));
    }

    void aSilentWriterIsGivenUp()
    {
        QObject owner;
        Result result;
        const int writeEnd = startReader(result, 300, &owner);
        QVERIFY(::write(writeEnd, "part", 4) == 4);
        QTRY_VERIFY_WITH_TIMEOUT(result.called, 5000);
        QCOMPARE(result.bytes, std::optional<QByteArray>());
        // Writing after it was given up on fails: the read end is closed.
        QTRY_VERIFY(::write(writeEnd, "late", 4) < 0);
        ::close(writeEnd);
        QTest::qWait(50);
        QCOMPARE(result.calls, 1);
    }

    void nothingIsReportedOnceTheOwnerIsGone()
    {
        Result result;
        int writeEnd;
        {
            QObject owner;
            writeEnd = startReader(result, 5000, &owner);
        }
        QVERIFY(::write(writeEnd, "late", 4) < 0); // the reader closed its end
        ::close(writeEnd);
        QTest::qWait(50);
        QVERIFY(!result.called);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
