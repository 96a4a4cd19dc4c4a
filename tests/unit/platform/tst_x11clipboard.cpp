// The X11 clipboard on a connection of its own, against owners of the
// test's own on an X server that the test starts (Xvfb).

#include "core/ClipboardCapture.h"
#include "platform/X11Clipboard.h"
#include "tools/X11Selection.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using Text = std::optional<QString>;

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
        clipboard = X11Clipboard::connect(&ClipboardCapture::formatsToRead);
        QVERIFY(clipboard);
        capture = std::make_unique<ClipboardCapture>(*clipboard,
                                                     [this](Text text) { captured.append(text); });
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
    }

    void whatWasThereBeforeIsNoChange()
    {
        first->own(text("before"));
        cleanup();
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
            (expected.size() % 2 ? first : second)->own(content);
            if (!capture) {
                QTRY_COMPARE(clipboard->formats(), QStringList{"image/png"});
                continue;
            }
            expected.append(capture);
            QTRY_COMPARE(captured, expected);
        }
        QCOMPARE(clipboard->formats(), (QStringList{"UTF8_STRING", "text/plain"}));
    }

    // An owner that answers nothing holds back neither the next copy nor
    // the window's thread: the next copy is read well before the silent
    // owner is given up.
    void silentOwnerHoldsNothingBack()
    {
        const int asked = first->asked();
        first->own(text("never sent"), X11Selection::Behaviour::Silent);
        QTRY_VERIFY(first->asked() > asked); // the silent owner was asked
        second->own(text("next"));
        QTRY_COMPARE_WITH_TIMEOUT(captured, QList<Text>{"next"}, X11Clipboard::SilenceMs / 2);
    }

    // An owner gone in the middle of a large transfer gives no capture, at
    // once; the next copy is read.
    void ownerGoneMidTransfer()
    {
        first->own(text(QByteArray(3 * X11Selection::kPiece, 'x')),
                   X11Selection::Behaviour::CutShort);
        QTRY_COMPARE_WITH_TIMEOUT(captured, QList<Text>{std::nullopt}, X11Clipboard::SilenceMs / 2);
        second->own(text("after"));
        QTRY_COMPARE(captured, (QList<Text>{std::nullopt, "after"}));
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
