// Reading what a clipboard change brought: which changes are read, in which
// format, what a password manager's mark does, and the order in which texts
// are handed out when their owners answer in another order.

#include "components/hkClipboardMonitor/ClipboardSource.h"
#include "core/ClipboardCapture.h"

#include <QtTest>

namespace
{

// A clipboard whose owner answers only when the test says so.
class FakeSource final : public ClipboardSource
{
public:
    // One open read: the format asked for, the source's generation() when it was asked, and the
    // callback that delivers the answer.
    struct Request {
        QString format;
        quint64 generation;
        ReadDone done;
    };

    QStringList offered;
    // Reads still open, in the order they were asked; answer() takes them out by index so a test
    // can answer them in any order.
    QList<Request> requests;
    QStringList discarded;

    // Sets the formats the new content offers and reports the change through noteChange; each test
    // then calls take() on the capture.
    void change(const QStringList &formats)
    {
        offered = formats;
        noteChange(true);
    }
    QStringList formats() const override { return offered; }
    void read(const QString &format, ReadDone done) override
    {
        requests.append({format, generation(), std::move(done)});
    }
    void setListening(bool) override {}
    void discard(const QString &format) override { discarded.append(format); }

    // The owner answers the request at this index of those still open.
    void answer(int index, std::optional<QByteArray> bytes)
    {
        // The request is taken out before its callback runs, so any read the callback starts is
        // appended after the open ones and the indices a test uses stay those of the requests
        // still open.
        Request request = requests.takeAt(index);
        request.done(std::move(bytes));
    }
};

const QString Utf8 = QStringLiteral("text/plain;charset=utf-8");
const QString Plain = QStringLiteral("text/plain");
// Offered with the program's own copy; the "own copy never read" row shows such a change is not
// read at all.
const QString Own = QStringLiteral("application/x-grabnote-own");
// The two hint formats are read before the text, in this order when both are offered, and their
// answers decide whether the text is asked for.
const QString KdeHint = QStringLiteral("x-kde-passwordManagerHint");
const QString HistoryHint = QStringLiteral("CanIncludeInClipboardHistory");

} // namespace

class TestClipboardCapture : public QObject
{
    Q_OBJECT

    FakeSource source;
    // Every call of the capture's callback, in order; std::nullopt when a change yields no text.
    QList<std::optional<QByteArray>> handedOut;
    // Zero for a small text, and textDigest of the text for a large one, as
    // aLargeTextKeepsItsPlace checks.
    QList<std::size_t> digests; // handed out with them
    // Held by pointer so answersAfterTheReaderIsGoneAreDropped can destroy it while the fake still
    // holds its callbacks.
    std::unique_ptr<ClipboardCapture> capture;

private slots:
    // Runs before each test function and each data row: the fake's lists are emptied and a new
    // capture is built over the same source, so no open request or earlier text carries over.
    void init()
    {
        source.requests.clear();
        source.discarded.clear();
        handedOut.clear();
        digests.clear();
        capture = std::make_unique<ClipboardCapture>(
            source, [this](std::optional<QByteArray> text, std::size_t digest) {
                handedOut.append(text);
                digests.append(digest);
            });
    }

    // The chosen format goes by preference, not by its place in the offered list: the UTF-8 MIME
    // type, then UTF8_STRING, then STRING, then text/plain; an empty string when none is offered.
    void textFormat_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("UTF-8 first") << QStringList{"TEXT", Plain, "UTF8_STRING", Utf8} << Utf8;
        QTest::newRow("then UTF8_STRING")
            << QStringList{Plain, "UTF8_STRING", "STRING"} << "UTF8_STRING";
        QTest::newRow("then STRING") << QStringList{Plain, "STRING"} << "STRING";
        QTest::newRow("then plain") << QStringList{"image/png", Plain} << Plain;
        QTest::newRow("no text") << QStringList{"image/png", "text/uri-list"} << QString();
        QTest::newRow("nothing") << QStringList{} << QString();
    }

    void textFormat()
    {
        QFETCH(QStringList, offered);
        QFETCH(QString, chosen);
        QCOMPARE(ClipboardCapture::textFormat(offered), chosen);
    }

    // Which changes are read at all, and what is handed out.
    void whatIsRead_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QList<QByteArray>>("answers"); // to each request, in order
        // Every format asked for, in order, including requests left open after the answers run
        // out.
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("handed"); // "<none>" for nothing

        using Bytes = QList<QByteArray>;
        QTest::newRow("plain text") << QStringList{Utf8, Plain} << Bytes{"hello"}
                                    << QStringList{Utf8} << QStringList{"hello"};
        QTest::newRow("UTF-8 decoded") << QStringList{"UTF8_STRING"} << Bytes{"\xC3\xA9t\xC3\xA9"}
                                       << QStringList{"UTF8_STRING"} << QStringList{u"été"_qs};
        // A leading U+FEFF is kept as a character, not dropped as a byte order mark.
        QTest::newRow("U+FEFF first kept") << QStringList{Utf8} << Bytes{"\xEF\xBB\xBFtext"}
                                           << QStringList{Utf8} << QStringList{u"\uFEFFtext"_qs};
        // Lone LF and lone CR each become CR LF and CR LF stays as it is: a\nb\rc\r\nd gives
        // a\r\nb\r\nc\r\nd.
        QTest::newRow("line breaks made CR LF")
            << QStringList{Utf8} << Bytes{"a\nb\rc\r\nd"} << QStringList{Utf8}
            << QStringList{"a\r\nb\r\nc\r\nd"};
        QTest::newRow("not UTF-8: each bad byte replaced")
            << QStringList{Utf8} << Bytes{"a\xFF\nb"} << QStringList{Utf8}
            << QStringList{u"a\uFFFD\r\nb"_qs};
        QTest::newRow("STRING is Latin-1") << QStringList{"STRING"} << Bytes{"\xE9t\xE9"}
                                           << QStringList{"STRING"} << QStringList{u"été"_qs};
        // In these four rows no read is made at all, so the callback is never called either.
        QTest::newRow("own copy never read")
            << QStringList{Utf8, Own} << Bytes{} << QStringList{} << QStringList{};
        QTest::newRow("no text never read")
            << QStringList{"image/png"} << Bytes{} << QStringList{} << QStringList{};
        QTest::newRow("empty clipboard")
            << QStringList{} << Bytes{} << QStringList{} << QStringList{};
        QTest::newRow("concealed type never read")
            << QStringList{Utf8, "org.nspasteboard.ConcealedType"} << Bytes{} << QStringList{}
            << QStringList{};
        // With the password manager hint offered, the hint is asked for first; a non-empty answer,
        // with a line end or not, means a secret: the text is never asked for and nothing is
        // handed out.
        QTest::newRow("password manager: secret") << QStringList{Utf8, KdeHint} << Bytes{"secret"}
                                                  << QStringList{KdeHint} << QStringList{};
        QTest::newRow("password manager: secret with line end")
            << QStringList{Utf8, KdeHint} << Bytes{"secret\n"} << QStringList{KdeHint}
            << QStringList{};
        // An empty hint answer lets the text be asked for next and handed out.
        QTest::newRow("password manager: not secret")
            << QStringList{Utf8, KdeHint} << Bytes{"", "user name"} << QStringList{KdeHint, Utf8}
            << QStringList{"user name"};
        // The history hint's answer decides the same way: the four zero bytes keep the text out,
        // and the answer starting with byte 1 lets it be asked for.
        QTest::newRow("history hint: keep out")
            << QStringList{Plain, HistoryHint} << Bytes{QByteArray(4, '\0')}
            << QStringList{HistoryHint} << QStringList{};
        QTest::newRow("history hint: may keep")
            << QStringList{Plain, HistoryHint} << Bytes{QByteArray("\1\0\0\0", 4), "kept"}
            << QStringList{HistoryHint, Plain} << QStringList{"kept"};
        // Both hints are asked in turn; the first allowing the text is not enough when the second
        // refuses it.
        QTest::newRow("both hints, second says secret")
            << QStringList{Plain, KdeHint, HistoryHint} << Bytes{"", QByteArray(4, '\0')}
            << QStringList{KdeHint, HistoryHint} << QStringList{};
        // Empty text is read but handed out as std::nullopt, unlike the secret rows, which do not
        // call the callback at all.
        QTest::newRow("empty text is no capture")
            << QStringList{Utf8} << Bytes{""} << QStringList{Utf8} << QStringList{"<none>"};
    }

    void whatIsRead()
    {
        QFETCH(QStringList, offered);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, handed);

        source.change(offered);
        capture->take();
        QStringList askedFor;
        // Each answer goes to the oldest open request, whose format is recorded first, so a
        // request opened by one answer is answered by the next.
        for (const QByteArray &answer : answers) {
            QVERIFY(!source.requests.isEmpty());
            askedFor.append(source.requests.first().format);
            source.answer(0, answer);
        }
        for (const auto &request : std::as_const(source.requests))
            askedFor.append(request.format);
        QCOMPARE(askedFor, asked);
        QList<QByteArray> got, expected;
        for (const auto &text : std::as_const(handedOut))
            got.append(text.value_or("<none>"));
        for (const QString &text : handed)
            expected.append(text.toUtf8());
        QCOMPARE(got, expected);
    }

    // A large text is made ready off the window's thread, with its digest,
    // and keeps its place before a small one that came after it.
    void aLargeTextKeepsItsPlace()
    {
        // Ten bytes repeated PreparedAsideBytes / 5 times make a text of about twice
        // PreparedAsideBytes, each line ending in a lone LF.
        const QByteArray large =
            QByteArray("une ligne\n").repeated(ClipboardCapture::PreparedAsideBytes / 5);
        source.change({Utf8});
        capture->take();
        source.change({Utf8});
        capture->take();
        source.answer(0, large);
        source.answer(0, "petit");
        // Neither text is out right after both answers: the small one waits behind the large one
        // still being prepared.
        QVERIFY(handedOut.isEmpty());
        QTRY_COMPARE(handedOut.size(), 2);
        QCOMPARE(handedOut[0], QByteArray(large).replace("\n", "\r\n"));
        QCOMPARE(handedOut[1], QByteArray("petit"));
        // Only the large text comes with a digest, equal to textDigest of the text handed out; the
        // small one's is zero.
        QCOMPARE(digests[0], ClipboardCapture::textDigest(*handedOut[0]));
        QVERIFY(digests[0] != 0);
        QCOMPARE(digests[1], std::size_t(0));
    }

    void anOwnerThatGivesNothingIsNoCapture()
    {
        source.change({Utf8});
        capture->take();
        source.answer(0, std::nullopt);
        QCOMPARE(handedOut, (QList<std::optional<QByteArray>>{std::nullopt}));
    }

    void textsAreHandedOutInTheOrderOfTheChanges()
    {
        for (int i = 0; i < 3; ++i) {
            source.change({Utf8});
            capture->take();
        }
        QCOMPARE(source.requests.size(), 3);
        // Texts wait for every earlier change: nothing is handed out until the first owner
        // answers, then all three come out in the order of the changes.
        source.answer(2, "three"); // the last owner answers first
        QVERIFY(handedOut.isEmpty());
        source.answer(1, "two");
        QVERIFY(handedOut.isEmpty());
        source.answer(0, "one");
        QCOMPARE(handedOut, (QList<std::optional<QByteArray>>{"one", "two", "three"}));
    }

    void aSilentOwnerHoldsLaterTextsOnlyUntilItFails()
    {
        source.change({Utf8});
        capture->take();
        source.change({Utf8});
        capture->take();
        source.answer(1, "later");
        QVERIFY(handedOut.isEmpty());
        // An owner answering with no bytes frees the text waiting behind it, and its own place is
        // taken by std::nullopt.
        source.answer(0, std::nullopt); // given up on
        QCOMPARE(handedOut, (QList<std::optional<QByteArray>>{std::nullopt, "later"}));
    }

    void aSecretChangeBetweenOthersHandsOutNothing()
    {
        source.change({Utf8});
        capture->take();
        source.change({Utf8, KdeHint});
        capture->take();
        source.change({Utf8});
        capture->take();
        // Requests now: text of the first, hint of the second, text of the third.
        QCOMPARE(source.requests[1].format, KdeHint);
        source.answer(2, "third");
        source.answer(1, "secret");
        QVERIFY(handedOut.isEmpty());
        // The secret change hands out nothing, not even std::nullopt, and the third's text follows
        // the first's.
        source.answer(0, "first");
        QCOMPARE(handedOut, (QList<std::optional<QByteArray>>{"first", "third"}));
        QVERIFY(source.requests.isEmpty()); // the secret's text was never asked for
    }

    // The text of a secret is let go of at once (an owner writing a large
    // one would wait for it to be read), but never newer content's.
    void aSecretsTextIsLetGo()
    {
        source.change({Utf8, KdeHint});
        capture->take();
        // A secret answer makes the capture discard the text format of that same content.
        source.answer(0, "secret");
        QCOMPARE(source.discarded, QStringList{Utf8});
        source.change({Utf8, KdeHint});
        capture->take();
        // The clipboard changes before the hint answers, so the secret answer leads to no discard,
        // which would now reach the newer content.
        source.change({Plain});
        source.answer(0, "secret");
        QCOMPARE(source.discarded, QStringList{Utf8});
    }

    void textIsNotAskedOfNewerContentAfterAHint()
    {
        // The hint's answer comes after the clipboard changed again: asking
        // for the text now would read the newer content.
        source.change({Utf8, KdeHint});
        capture->take();
        source.change({Utf8, KdeHint}); // newer content, perhaps secret
        // An empty hint answer would allow the text, but the clipboard has changed since the hint
        // was asked, so std::nullopt is handed out and no text request is made.
        source.answer(0, "");
        QCOMPARE(handedOut, (QList<std::optional<QByteArray>>{std::nullopt}));
        QVERIFY(source.requests.isEmpty());
    }

    void answersAfterTheReaderIsGoneAreDropped()
    {
        source.change({Utf8});
        capture->take();
        // The fake still holds the callback after the capture is gone, so answering calls it; the
        // test checks nothing reaches handedOut.
        capture.reset();
        source.answer(0, "late"); // must not touch the destroyed reader
        QVERIFY(handedOut.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestClipboardCapture)
#include "tst_clipboardcapture.moc"
