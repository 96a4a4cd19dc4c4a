// The X11 clipboard on a connection of its own, against owners of the
// test's own on an X server that the test starts (Xvfb).

#include "core/ClipboardCapture.h"
#include "platform/X11Clipboard.h"
#include "tools/X11Selection.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using Text = std::optional<QString>;
Q_DECLARE_METATYPE(X11Selection::Behaviour)

namespace QTest
{
template <> char *toString(const Text &text)
{
    return text ? toString(text->left(40)) : qstrdup("(no text)");
}
} // namespace QTest

class TestX11Clipboard : public QObject
{
    Q_OBJECT

    QProcess server;
    std::unique_ptr<X11Selection> first, second;
    std::unique_ptr<X11Clipboard> clipboard;
    std::unique_ptr<ClipboardCapture> capture;
    QList<Text> captured;

    static X11Selection::Content text(const QByteArray &utf8)
    {
        return {{"UTF8_STRING", utf8}, {"text/plain", utf8}};
    }

    // The clipboard as the program reads it: every change taken.
    void connectReader()
    {
        clipboard = X11Clipboard::connect(ClipboardCapture::formatsConsidered(),
                                          &ClipboardCapture::formatsToRead);
        QVERIFY(clipboard);
        capture = std::make_unique<ClipboardCapture>(
            *clipboard, [this](Text text, std::size_t) { captured.append(text); });
        connect(clipboard.get(), &ClipboardSource::changed, this, [this] { capture->take(); });
    }

private slots:
    void initTestCase()
    {
        // Xvfb writes the number of the display it chose on its output.
        server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
        QVERIFY2(server.waitForStarted(), "Xvfb is needed");
        QTRY_VERIFY(server.canReadLine());
        qputenv("DISPLAY", ":" + server.readLine().trimmed());
        first = X11Selection::open();
        second = X11Selection::open();
        QVERIFY(first && second);
    }

    void cleanupTestCase()
    {
        capture.reset();
        clipboard.reset();
        first.reset();
        second.reset();
        server.terminate();
        server.waitForFinished();
    }

    void init()
    {
        captured.clear();
        connectReader();
    }

    void cleanup()
    {
        capture.reset();
        clipboard.reset();
        // Owners still sending (slowly, or forever) stop with their
        // connection: what they send must not reach the next case's windows,
        // whose numbers the server may give again.
        first = X11Selection::open();
        second = X11Selection::open();
    }

    void whatWasThereBeforeIsNoChange()
    {
        first->own(text("before"));
        capture.reset();
        clipboard.reset();
        connectReader();
        QSignalSpy changes(clipboard.get(), &ClipboardSource::changed);
        QTRY_VERIFY(clipboard->formats().contains("UTF8_STRING"));
        QTest::qWait(100);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(captured, QList<Text>());
    }

    // Text as UTF-8 or as Latin-1, large text in pieces; content without
    // text is not read.
    void copiesRead()
    {
        const QByteArray large = QByteArray("large ").repeated(200'000); // 1.2 MB
        const QList<std::pair<X11Selection::Content, Text>> copies = {
            {text("one"), "one"},
            {text("été"), u"été"_qs},
            {{{"STRING", "\xE9t\xE9 latin"}}, u"été latin"_qs},
            {text(large), QString(large)},
            {{{"image/png", "png"}}, std::nullopt},
            {text("last"), "last"},
        };
        QList<Text> expected;
        for (const auto &[content, capture] : copies) {
            QSignalSpy changes(clipboard.get(), &ClipboardSource::changed);
            (expected.size() % 2 ? first : second)->own(content);
            if (!capture) {
                // A format the program does not know is not even named.
                QTRY_COMPARE(changes.count(), 1);
                QCOMPARE(clipboard->formats(), QStringList());
                continue;
            }
            expected.append(capture);
            QTRY_COMPARE(captured, expected);
        }
        QCOMPARE(clipboard->formats(), (QStringList{"UTF8_STRING", "text/plain"}));
    }

    // However an older owner behaves, a newer copy is read at once, and the
    // older one is given up then: it gives no text.
    void aNewerCopyNeverWaits_data()
    {
        QTest::addColumn<X11Selection::Behaviour>("behaviour");
        QTest::addColumn<int>("delayMs");
        // Given up before its formats are known, a copy is no change at all;
        // given up while its text comes, it gives no text.
        QTest::addColumn<QList<Text>>("expected");
        const QList<Text> lost{std::nullopt, "next"};
        QTest::newRow("answers nothing")
            << X11Selection::Behaviour::Silent << 0 << QList<Text>{"next"};
        QTest::newRow("slow") << X11Selection::Behaviour::Slow << 30000 << lost;
        QTest::newRow("stops sending pieces") << X11Selection::Behaviour::Stall << 0 << lost;
        QTest::newRow("trickles") << X11Selection::Behaviour::Trickle << 200 << lost;
        QTest::newRow("never stops") << X11Selection::Behaviour::Endless << 0 << lost;
    }
    void aNewerCopyNeverWaits()
    {
        QFETCH(X11Selection::Behaviour, behaviour);
        QFETCH(int, delayMs);
        QFETCH(QList<Text>, expected);
        const int asked = first->asked();
        first->own(text(QByteArray(4 * X11Selection::kPiece, 'x')), behaviour, delayMs);
        // Asked for its formats, and for its text when it answered them (as
        // many requests as captures expected); a while after.
        QTRY_VERIFY(first->asked() >= asked + int(expected.size()));
        QTest::qWait(300);
        second->own(text("next"));
        QTRY_COMPARE_WITH_TIMEOUT(captured, expected, 1000);
    }

    // More silent owners than transfers may be under way: the oldest are
    // given up, and the next copy is read.
    void moreSilentOwnersThanTransfers()
    {
        std::vector<std::unique_ptr<X11Selection>> owners;
        for (int i = 0; i < 3; ++i)
            owners.push_back(X11Selection::open());
        for (int i = 0; i < 36; ++i)
            owners[std::size_t(i % 3)]->own(text("muet"), X11Selection::Behaviour::Silent);
        QTRY_VERIFY(owners[0]->asked() + owners[1]->asked() + owners[2]->asked() >= 36);
        second->own(text("next"));
        QTRY_COMPARE(captured, QList<Text>{"next"});
    }

    // An owner that takes its time before it answers is waited for, without
    // a limit, while no newer copy is made.
    void aSlowOwnerIsWaitedFor()
    {
        first->own(text("lent"), X11Selection::Behaviour::Slow, 7000);
        QTRY_COMPARE_WITH_TIMEOUT(captured, QList<Text>{"lent"}, 10000);
    }

    // An owner gone in the middle of a large transfer gives no capture, at
    // once; the next copy is read.
    void ownerGoneMidTransfer()
    {
        first->own(text(QByteArray(3 * X11Selection::kPiece, 'x')),
                   X11Selection::Behaviour::CutShort);
        QTRY_COMPARE_WITH_TIMEOUT(captured, QList<Text>{std::nullopt}, 1000);
        second->own(text("after"));
        QTRY_COMPARE(captured, (QList<Text>{std::nullopt, "after"}));
    }

    // An owner that tells of its answers twice: the second notice is taken
    // for no other request, and every copy after it is read whole.
    void anAnswerCountsForItsOwnRequestOnly()
    {
        first->own(text("deux fois"), X11Selection::Behaviour::AnswerTwice);
        QList<Text> expected{"deux fois"};
        QTRY_COMPARE(captured, expected);
        for (int i = 0; i < 10; ++i) {
            (i % 2 ? first : second)
                ->own(text("copie " + QByteArray::number(i)),
                      i % 2 ? X11Selection::Behaviour::AnswerTwice
                            : X11Selection::Behaviour::Answer);
            expected.append(QString("copie %1").arg(i));
            QTest::qWait(50);
        }
        QTRY_COMPARE(captured, expected);
    }

    // A list of 100,000 formats (50,000 made up, 50,000 atoms that do not
    // exist) costs a look each: the text is read at once, and only the
    // formats known are named.
    void manyFormatsCostLittle()
    {
        QList<Text> expected;
        for (int i = 0; i < 3; ++i) {
            first->own(text("beaucoup " + QByteArray::number(i)),
                       X11Selection::Behaviour::ManyTargets);
            expected.append(QString("beaucoup %1").arg(i));
            QTRY_COMPARE_WITH_TIMEOUT(captured, expected, 1000);
        }
        QCOMPARE(clipboard->formats(), (QStringList{"UTF8_STRING", "text/plain"}));
    }

    // A copy larger than the limit is given up and said so; the next one is
    // read.
    void aCopyPastTheLimitIsGivenUp_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("size");
        QTest::addColumn<X11Selection::Behaviour>("behaviour");
        QTest::newRow("at once") << 32 * 1024 << 48 * 1024 << X11Selection::Behaviour::Answer;
        QTest::newRow("in pieces")
            << 1024 * 1024 << 2 * 1024 * 1024 << X11Selection::Behaviour::Answer;
        QTest::newRow("never ending") << 1024 * 1024 << 1024 << X11Selection::Behaviour::Endless;
    }
    void aCopyPastTheLimitIsGivenUp()
    {
        QFETCH(int, limit);
        QFETCH(int, size);
        QFETCH(X11Selection::Behaviour, behaviour);
        QSignalSpy tooLarge(clipboard.get(), &ClipboardSource::tooLarge);
        clipboard->setCopyLimit(limit);
        first->own(text(QByteArray(size, 'x')), behaviour);
        QTRY_COMPARE(captured, QList<Text>{std::nullopt});
        QCOMPARE(tooLarge.count(), 1);
        second->own(text(QByteArray(limit, 'y')));
        QTRY_COMPARE(captured, (QList<Text>{std::nullopt, QString(limit, 'y')}));
        QCOMPARE(tooLarge.count(), 1);
    }

    // A change that is not listened to costs the owner nothing but its list
    // of formats.
    void notListeningAsksForNoData()
    {
        const int served = second->served();
        clipboard->setListening(false);
        second->own(text("unheard"));
        QTRY_VERIFY(clipboard->formats().contains("UTF8_STRING"));
        QTest::qWait(100);
        QCOMPARE(second->served(), served);
        QCOMPARE(captured, QList<Text>());

        clipboard->setListening(true);
        second->own(text("heard"));
        QTRY_COMPARE(captured, QList<Text>{"heard"});
        QCOMPARE(second->served(), served + 1);
    }
};

QTEST_GUILESS_MAIN(TestX11Clipboard)
#include "tst_x11clipboard.moc"
