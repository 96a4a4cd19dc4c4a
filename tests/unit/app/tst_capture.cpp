// Captures joined to the pane, the separator file and dropped file names.

#include "app/TextPane.h"
#include "core/Capture.h"
#include "core/ClipboardCapture.h"
#include "core/MainState.h"
#include "tests/unit/app/CopiedText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Captures at the end, or at the start, each after a blank line.
MainState blankLineBetween(int insertAtStart)
{
    // MainState starts from its own defaults; only the two fields the view tests vary are set
    // here.
    MainState state;
    // The option is a byte. In captures(), the value 2 appends just as 0 does, so only a value of
    // 1 is expected to insert at the start.
    state.InsertAtStart = std::uint8_t(insertAtStart);
    // A joint of four characters. aCaptureIsShownFromItsBeginning relies on that length when it
    // steps from the selection start over the joint to the capture.
    state.Separator = "\r\n\r\n";
    return state;
}

// The pane shown at that size, its lines wrapped or not; whether it shows.
bool shown(TextPane &memo, const QSize &size, bool wrapped)
{
    // Wrapping is set before the first show, so the view is laid out once with the wanted mode.
    memo.setWrapped(wrapped);
    memo.resize(size);
    memo.show();
    // Returns false if the window never became exposed. Callers wrap it in QVERIFY, so scroll and
    // line queries are never read from a view that was not laid out.
    return QTest::qWaitForWindowExposed(&memo);
}

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    // What a screen reader is told of a capture: its first words.
    void headlines_data()
    {
        // Each row gives the raw clipboard bytes and the spoken text expected from them. The
        // prefix "Capturé : " is always present, even when nothing follows it.
        QTest::addColumn<QByteArray>("copied");
        QTest::addColumn<QString>("told");
        QTest::newRow("short") << QByteArray("Bonjour") << u"Capturé : Bonjour"_qs;
        // Leading and trailing blanks are dropped, and each run of CR, LF, tab or space becomes
        // one space: "un", "deux" and "trois" come out joined by single spaces.
        QTest::newRow("lines and spaces as one space")
            << QByteArray("  un\r\n\r\ndeux\ttrois  ") << u"Capturé : un deux trois"_qs;
        // Ten words in, the first eight out, then an ellipsis to show that text was left off.
        QTest::newRow("eight words at most")
            << QByteArray("1 2 3 4 5 6 7 8 9 10") << u"Capturé : 1 2 3 4 5 6 7 8…"_qs;
        // Four words fit. Adding the fifth, a second 25-letter word, would pass the room, so the
        // headline stops before it and ends with the ellipsis.
        QTest::newRow("cut before the word that goes past the room")
            << QByteArray("d’où vient l’œuvre anticonstitutionnellement anticonstitutionnellement")
            << u"Capturé : d’où vient l’œuvre anticonstitutionnellement…"_qs;
        // A single word wider than the room is cut inside itself: 100 x's give 60 x's plus the
        // ellipsis.
        QTest::newRow("a first word longer than the room")
            << QByteArray(100, 'x') << u"Capturé : "_qs + QString(60, 'x') + u"…"_qs;
        // 1023 spaces and then the two UTF-8 bytes of é, so the character straddles the 1024th
        // byte. The row expects neither a broken character nor the é, only the ellipsis after the
        // prefix.
        QTest::newRow("a character cut where reading stops")
            << QByteArray(1023, ' ') + QByteArray("é") << u"Capturé : …"_qs;
        // Blank-only input yields the bare prefix with no ellipsis.
        QTest::newRow("only spaces") << QByteArray(" \r\n ") << u"Capturé : "_qs;
    }
    void headlines()
    {
        QFETCH(QByteArray, copied);
        QFETCH(QString, told);
        // captureHeadline works on bytes, not on a QString, so decoding is part of what is
        // checked.
        QCOMPARE(captureHeadline(copied), told);
    }

    void captures_data()
    {
        // Each row runs every copy through capture() in order, then checks the pane text and the
        // selection left by the last capture.
        QTest::addColumn<int>("insertAtStart");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<qsizetype>("selStart");
        QTest::addColumn<qsizetype>("selLength");

        const QString blank = "\r\n\r\n";
        // The first capture has nothing to join to, so no separator is written and the selection
        // covers just the five characters.
        QTest::newRow("first capture, no separator")
            << 0 << blank << QStringList{"first"} << "first" << qsizetype(0) << qsizetype(5);
        // Appending selects the joint with the text: start 5 (after "first"), length 4 + 6 = 10.
        QTest::newRow("append selects joint and text")
            << 0 << blank << QStringList{"first", "second"} << "first\r\n\r\nsecond" << qsizetype(5)
            << qsizetype(10);
        // At the start, only "second" is selected (0, 6); the joint after it is left out.
        QTest::newRow("insert at start selects the text only")
            << 1 << blank << QStringList{"first", "second"} << "second\r\n\r\nfirst" << qsizetype(0)
            << qsizetype(6);
        QTest::newRow("first capture at start")
            << 1 << blank << QStringList{"only"} << "only" << qsizetype(0) << qsizetype(4);
        // The second "same" equals the last capture and is dropped, so the selection from the
        // first capture stays.
        QTest::newRow("repeat captured once")
            << 0 << blank << QStringList{"same", "same"} << "same" << qsizetype(0) << qsizetype(4);
        // Only the last capture counts as a repeat. The third "A" follows "B", so it is taken. Its
        // selection starts at 1 + 4 + 1 = 6, and its length is 4 + 1 = 5.
        QTest::newRow("A B A captures all three")
            << 0 << blank << QStringList{"A", "B", "A"} << "A\r\n\r\nB\r\n\r\nA" << qsizetype(6)
            << qsizetype(5);
        // Lone LF and lone CR both become CR LF: "1\n2\r3" turns into 7 characters, so the length
        // is 4 + 7 = 11.
        QTest::newRow("line ends made CR LF")
            << 0 << blank << QStringList{"x", "1\n2\r3"} << "x\r\n\r\n1\r\n2\r\n3" << qsizetype(1)
            << qsizetype(11);
        // U+2029 is not treated as a line end. The text keeps its 3 characters, and the length is
        // 4 + 3 = 7.
        QTest::newRow("paragraph separator kept as a character")
            << 0 << blank << QStringList{"x", u"1\u20292"_qs} << u"x\r\n\r\n1\u20292"_qs
            << qsizetype(1) << qsizetype(7);
        // The repeat test compares the text after line ends are made CR LF, so "a\r\nb" repeats
        // "a\nb" and is dropped.
        QTest::newRow("repeat differing only in line ends")
            << 0 << blank << QStringList{"a\nb", "a\r\nb"} << "a\r\nb" << qsizetype(0)
            << qsizetype(4);
        // The nine-character joint "\r\n-----\r\n" plus "b" gives a length of 10, starting after
        // "a".
        QTest::newRow("five hyphens separator")
            << 0 << "\r\n-----\r\n"
            << QStringList{"a", "b"} << "a\r\n-----\r\nb" << qsizetype(1) << qsizetype(10);
        QTest::newRow("five hyphens at start")
            << 1 << "\r\n-----\r\n"
            << QStringList{"a", "b"} << "b\r\n-----\r\na" << qsizetype(0) << qsizetype(1);
        // The comparison is case-sensitive: "ABC" is captured after "abc", selected from 3 with
        // length 4 + 3.
        QTest::newRow("case matters for repeats")
            << 0 << blank << QStringList{"abc", "ABC"} << "abc\r\n\r\nABC" << qsizetype(3)
            << qsizetype(7);
        // The explicit size of 5 keeps the embedded NULs; without it the byte array would end at
        // the first one.
        const QString nuls = QString::fromUtf8(QByteArray("a\0b\0c", 5));
        // The five characters, NULs included, reach the pane: length 4 + 5 = 9 when appended.
        QTest::newRow("NUL kept, at the end") << 0 << blank << QStringList{"x", nuls}
                                              << "x" + blank + nuls << qsizetype(1) << qsizetype(9);
        // At the start, the selection is only the five characters, at 0.
        QTest::newRow("NUL kept, at the start")
            << 1 << blank << QStringList{"x", nuls} << nuls + blank + "x" << qsizetype(0)
            << qsizetype(5);
        // The byte value 2 is not 1, so this row appends.
        QTest::newRow("odd option byte appends")
            << 2 << blank << QStringList{"a", "b"} << "a\r\n\r\nb" << qsizetype(1) << qsizetype(5);
    }
    void captures()
    {
        QFETCH(int, insertAtStart);
        QFETCH(QString, separator);
        QFETCH(QStringList, copies);
        QFETCH(QString, pane);
        QFETCH(qsizetype, selStart);
        QFETCH(qsizetype, selLength);

        MainState state;
        // Stored as a byte, as MainState holds it; the value 2 from the last row passes through
        // unchanged.
        state.InsertAtStart = std::uint8_t(insertAtStart);
        state.Separator = separator;
        TextPane memo;
        // Repeats are judged against the previous capture, so the order of the copies matters.
        for (const QString &copy : copies)
            capture(state, memo, copy);
        QCOMPARE(memo.text(), pane);
        QCOMPARE(memo.selStart(), selStart);
        QCOMPARE(memo.selLength(), selLength);
    }

    // Without line wrapping, each capture is shown from its beginning, also
    // after a long line scrolled the view sideways, and when it is long
    // itself.
    void aCaptureIsShownFromItsBeginning_data()
    {
        QTest::addColumn<int>("insertAtStart");
        QTest::addColumn<QStringList>("copies");
        // A single line of more than 2000 characters, wide enough to scroll the unwrapped view
        // sideways.
        const QString url = "https://example.org/" + QString(2000, u'u');
        // A 200000-character line, to check that a very long line does not leave the view
        // scrolled.
        const QString huge(200000, u'h');
        QTest::newRow("short after a URL") << 0 << QStringList{url, "court"};
        QTest::newRow("short after a huge line") << 0 << QStringList{huge, "court"};
        QTest::newRow("a URL after a short one") << 0 << QStringList{"court", url};
        QTest::newRow("at the start, short after a URL") << 1 << QStringList{url, "court"};
        QTest::newRow("at the start, a URL") << 1 << QStringList{"court", url};
        // The second capture starts with short lines and ends with the long URL line. Its first
        // line must still be shown, with no sideways scroll.
        QTest::newRow("lines after a URL") << 0 << QStringList{url, "un\ndeux\n" + url};
    }
    void aCaptureIsShownFromItsBeginning()
    {
        QFETCH(int, insertAtStart);
        QFETCH(QStringList, copies);
        MainState state = blankLineBetween(insertAtStart);
        TextPane memo;
        // Lines are left unwrapped, so long lines can scroll the view sideways.
        QVERIFY(shown(memo, QSize(400, 300), false));
        for (const QString &copy : copies) {
            // capture() is truthy for each copy here, since no copy repeats the one before it.
            QVERIFY(capture(state, memo, copy));
            // Lets pending scrolling and repainting happen before the offsets are read.
            QCoreApplication::processEvents();
            // An x offset of 0 means the view is scrolled fully to the left.
            QCOMPARE(memo.send(SCI_GETXOFFSET), 0);
            const long start = memo.send(SCI_GETSELECTIONSTART);
            // When appending, the selection begins at the four-character joint, so +4 reaches the
            // capture's first character. Each first copy here has at least five characters on its
            // first line, so +4 stays on that line even with no joint.
            const long firstLine =
                memo.send(SCI_LINEFROMPOSITION, insertAtStart ? start : start + 4);
            const long top = memo.send(SCI_GETFIRSTVISIBLELINE);
            // The capture's first line must lie within the visible range, from the top line up to
            // (but not including) top plus the lines on screen.
            QVERIFY(firstLine >= top);
            QVERIFY(firstLine < top + memo.send(SCI_LINESONSCREEN));
        }
    }

    // While the user works in the pane, a capture goes in aside: their
    // selection stays on the text it was on, their next key goes where they
    // were, and the lines they see stay in view.
    void aCaptureBesideTheUser_data()
    {
        QTest::addColumn<int>("insertAtStart");
        QTest::addColumn<qsizetype>("selStart");
        QTest::addColumn<qsizetype>("selLength");
        QTest::addColumn<QString>("pane");
        const QString before = "old note";
        // The pane holds "old note" (8 characters). The caret at 8 stays at the old text's end, so
        // the typed d lands there and the capture goes after the joint.
        QTest::newRow("typing at the end")
            << 0 << qsizetype(8) << qsizetype(0) << "old noted\r\n\r\nCAPTURED";
        // "note" (4 from 4) stays selected through the capture, so the typed d replaces it.
        QTest::newRow("a selection, at the end")
            << 0 << qsizetype(4) << qsizetype(4) << "old d\r\n\r\nCAPTURED";
        // The capture is put before the caret, yet the caret follows the old text, so the d lands
        // before "old".
        QTest::newRow("typing at the start, captures at the start")
            << 1 << qsizetype(0) << qsizetype(0) << "CAPTURED\r\n\r\ndold note";
        QTest::newRow("typing at the end, captures at the start")
            << 1 << qsizetype(8) << qsizetype(0) << "CAPTURED\r\n\r\nold noted";
        // "old" stays selected after being moved along by the inserted capture and joint, and d
        // replaces it.
        QTest::newRow("a selection, captures at the start")
            << 1 << qsizetype(0) << qsizetype(3) << "CAPTURED\r\n\r\nd note";
    }
    void aCaptureBesideTheUser()
    {
        QFETCH(int, insertAtStart);
        QFETCH(qsizetype, selStart);
        QFETCH(qsizetype, selLength);
        QFETCH(QString, pane);
        MainState state = blankLineBetween(insertAtStart);
        TextPane memo;
        memo.setText("old note");
        memo.setSelStart(selStart);
        memo.setSelLength(selLength);
        // The selected text is recorded so the check after the capture can show the selection
        // still covers the same characters.
        const QString selected = memo.selText();
        // With the trailing true, the user's selection is expected to stay where it was. In
        // captures(), by contrast, the new text ends up selected.
        QVERIFY(capture(state, memo, "CAPTURED", true));
        QCOMPARE(memo.selText(), selected);
        // One typed key shows where the caret really is after the capture.
        QTest::keyClick(&memo, Qt::Key_D);
        QCOMPARE(memo.text(), pane);
    }
    void theViewStaysBesideTheUser_data()
    {
        QTest::addColumn<int>("insertAtStart");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("at the end") << 0 << false;
        QTest::newRow("at the start") << 1 << false;
        QTest::newRow("at the start, lines wrapped") << 1 << true;
    }
    void theViewStaysBesideTheUser()
    {
        QFETCH(int, insertAtStart);
        QFETCH(bool, wrapped);
        MainState state = blankLineBetween(insertAtStart);
        TextPane memo;
        QVERIFY(shown(memo, QSize(300, 200), wrapped));
        QStringList lines;
        // Builds 200 lines in CR LF form.
        for (int i = 0; i < 200; ++i)
            lines.append(QString("ligne %1 ").arg(i).repeated(i % 7 ? 1 : 12));
        memo.setText(lines.join("\r\n"));
        memo.send(SCI_SETFIRSTVISIBLELINE, 60);
        // The caret is placed mid-text, so a capture at either end is away from the user.
        memo.setSelStart(memo.textLength() / 2);
        QCoreApplication::processEvents();
        // The line drawn at the top of the view, and where in it.
        const auto top = [&memo] {
            // A point just inside the top-left of the text area gives the position drawn at the
            // top of the view.
            const long pos = memo.send(SCI_POSITIONFROMPOINT, 10, 2);
            const long line = memo.send(SCI_LINEFROMPOSITION, pos);
            const long start = memo.send(SCI_POSITIONFROMLINE, line);
            const long end = memo.send(SCI_POSITIONFROMLINE, line + 1);
            // The top line's bytes together with the offset within that line. With wrapping, this
            // also tells which wrapped part of the line is at the top.
            return std::pair(memo.bytes().mid(start, end - start), pos - start);
        };
        const auto before = top();
        // Guards against the probe missing the text, which would make the comparison below
        // meaningless.
        QVERIFY(before.first.startsWith("ligne"));
        // A three-line capture whose last line is 600 characters, so it wraps when wrapping is on.
        QVERIFY(capture(state, memo, "un\ndeux\n" + QString("trois ").repeated(100), true));
        QCoreApplication::processEvents();
        // Both the same line and the same place in it must be at the top after the capture.
        QCOMPARE(top(), before);
    }

    // Another program's change to the file goes into the pane the same way:
    // text changed before the user's caret moves it along, text after it
    // leaves it, a change around it takes it to the change's start; the
    // line at the top of the view stays there.
    void aChangeBesideTheUser_data()
    {
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("to");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("pane"); // once d is typed
        // The pane holds "un deux trois" with the caret at 3. Replacing "un" (0 to 2) with "UNE"
        // adds one character before the caret, so it moves to 4.
        QTest::newRow("before the caret")
            << qsizetype(0) << qsizetype(2) << QByteArray("UNE") << "UNE ddeux trois";
        // The change lies wholly after the caret, so the caret stays at 3.
        QTest::newRow("after it") << qsizetype(8) << qsizetype(13) << QByteArray("TROIS")
                                  << "un ddeux TROIS";
        // The range 1 to 6 ("n deu") contains the caret, so the caret goes to 1, the start of the
        // change, where the d is then typed.
        QTest::newRow("around it")
            << qsizetype(1) << qsizetype(6) << QByteArray("X") << "udXx trois";
        // An insertion exactly at the caret leaves the caret before the new text: the d goes
        // before "new ".
        QTest::newRow("inserted where it is")
            << qsizetype(3) << qsizetype(3) << QByteArray("new ") << "un dnew deux trois";
    }
    void aChangeBesideTheUser()
    {
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, to);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, pane);
        TextPane memo;
        memo.setText("un deux trois");
        memo.setCaret(3);
        // Replaces the half-open range [from, to) with the given bytes.
        memo.replaceAside(from, to, bytes);
        // The typed d shows where the caret ended up.
        QTest::keyClick(&memo, Qt::Key_D);
        QCOMPARE(memo.text(), pane);
    }
    void theViewStaysBesideAChange()
    {
        TextPane memo;
        QVERIFY(shown(memo, QSize(300, 200), false));
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines.append(QString("ligne %1").arg(i));
        memo.setText(lines.join("\r\n"));
        memo.send(SCI_SETFIRSTVISIBLELINE, 60);
        const long line10 = memo.send(SCI_POSITIONFROMLINE, 10);
        memo.replaceAside(line10, memo.send(SCI_POSITIONFROMLINE, 12), "a\r\nb\r\nc\r\nd\r\n");
        QCOMPARE(memo.send(SCI_GETFIRSTVISIBLELINE), 62);
        const long line190 = memo.send(SCI_POSITIONFROMLINE, 190);
        // An insertion below the view leaves the top line alone.
        memo.replaceAside(line190, line190, "plus bas\r\n");
        QCOMPARE(memo.send(SCI_GETFIRSTVISIBLELINE), 62);
    }

    void appendsAfterTextTypedByHand()
    {
        // A default MainState appends with a blank-line joint.
        MainState state;
        TextPane memo;
        memo.setText("typed\r\n");
        // capture() returns the inserted text with its joint. The joint is still added even though
        // the typed text already ends with CR LF.
        QCOMPARE(capture(state, memo, "copied"), QString("\r\n\r\ncopied"));
        QCOMPARE(memo.text(), QString("typed\r\n\r\n\r\ncopied"));
        // The new text and its joint are left selected, as in captures().
        QCOMPARE(memo.selText(), QString("\r\n\r\ncopied"));
    }

    void captureOff()
    {
        MainState state;
        TextPane memo;
        QVERIFY(capture(state, memo, "before"));

        // While capture is off, capture() refuses and LastCaptured keeps the text from before.
        state.CaptureOff = 1;
        QVERIFY(!capture(state, memo, "while off"));
        QCOMPARE(state.LastCaptured, QString("before"));

        // Back on: the text last captured before switching off is still a repeat.
        state.CaptureOff = 0;
        // "before" is still the last capture, so it is dropped as a repeat.
        QVERIFY(!capture(state, memo, "before"));
        QVERIFY(capture(state, memo, "after"));
        // Only "before" and "after" are in the pane; "while off" never reached it.
        QCOMPARE(memo.text(), QString("before\r\n\r\nafter"));
    }

    // A repeat of the last capture is told by the digests made with the
    // texts where both have one (its bytes are then not compared), else by
    // the bytes.
    void repeatsAreToldByDigestsOrBytes_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<int>("lastDigest");
        QTest::addColumn<QByteArray>("copied");
        QTest::addColumn<int>("digest");
        QTest::addColumn<bool>("repeat");
        // Equal digests mark a repeat without the bytes being compared.
        QTest::newRow("same text, same digests")
            << QByteArray("texte") << 7 << QByteArray("texte") << 7 << true;
        QTest::newRow("other text, other digests")
            << QByteArray("texte") << 7 << QByteArray("autre") << 8 << false;
        // Different texts with equal digests still count as a repeat, because the digests decide.
        QTest::newRow("equal digests settle it")
            << QByteArray("texte") << 7 << QByteArray("autre") << 7 << true;
        // -1: the text's own digest.
        QTest::newRow("no digest now: one is made")
            << QByteArray("texte") << -1 << QByteArray("texte") << 0 << true;
        QTest::newRow("no digest now, another text")
            << QByteArray("texte") << -1 << QByteArray("texta") << 0 << false;
        // With no stored digest, the bytes decide, and "autre" differs from "texte".
        QTest::newRow("none before: the bytes")
            << QByteArray("texte") << 0 << QByteArray("autre") << 8 << false;
        // Equal digests but sizes of 5 and 6 give no repeat, so the size is checked as well.
        QTest::newRow("another size")
            << QByteArray("texte") << 7 << QByteArray("textes") << 7 << false;
    }
    void repeatsAreToldByDigestsOrBytes()
    {
        QFETCH(QByteArray, last);
        QFETCH(int, lastDigest);
        QFETCH(QByteArray, copied);
        QFETCH(int, digest);
        QFETCH(bool, repeat);
        // The value -1 asks for the real digest of the first text; other values are used as they
        // are.
        const std::size_t madeBefore =
            lastDigest < 0 ? ClipboardCapture::textDigest(last) : std::size_t(lastDigest);
        MainState state;
        // The first text on a fresh state is always planned.
        QVERIFY(planCapture(state, 0, last, madeBefore));
        // A repeat gives an empty optional, and anything new gives a plan.
        QCOMPARE(planCapture(state, 0, copied, std::size_t(digest)).has_value(), !repeat);
        // A text with a digest is not kept: its size and digest tell it.
        const QByteArray kept = repeat ? last : copied;
        QCOMPARE(state.LastCapturedSize, kept.size());
        // The stored digest is the one given with the text. A digest made only for the comparison
        // is not stored, so a new text given with 0 keeps 0.
        QCOMPARE(state.LastCapturedDigest, repeat ? madeBefore : std::size_t(digest));
        // The bytes are kept only when there is no stored digest to recognise them by.
        QCOMPARE(state.LastCaptured, state.LastCapturedDigest != 0 ? QByteArray() : kept);
    }

    void repeatAfterClearingIsDropped()
    {
        MainState state;
        TextPane memo;
        capture(state, memo, "kept");
        // Clearing the pane does not reset the last capture.
        memo.clear();
        // So the same text copied again is still a repeat, and the pane stays empty.
        QVERIFY(!capture(state, memo, "kept"));
        QVERIFY(memo.isEmpty());
    }

    void separatorFile_data()
    {
        // A null array means no file is written. The empty but non-null array writes an empty
        // file.
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("separator");
        QTest::newRow("no file") << QByteArray() << "\r\n\r\n";
        // Only the first line is used, wrapped in CR LF on both sides; later lines are ignored.
        QTest::newRow("five hyphens") << QByteArray("-----\r\nignored\r\n") << "\r\n-----\r\n";
        QTest::newRow("no line end") << QByteArray("*****") << "\r\n*****\r\n";
        // A lone LF also ends the first line.
        QTest::newRow("LF line end") << QByteArray("==\nx") << "\r\n==\r\n";
        // An empty first line, an empty file or no file all fall back to the blank-line joint.
        QTest::newRow("empty first line") << QByteArray("\r\nsecond") << "\r\n\r\n";
        QTest::newRow("empty file") << QByteArray("") << "\r\n\r\n";
        // The bytes are not valid UTF-8. The expected string shows how they are read: 0x95 as a
        // bullet and 0xE9 as é.
        QTest::newRow("8-bit file") << QByteArray("\x95 \xE9t\xE9 \x95") << u"\r\n• été •\r\n"_qs;
    }
    void separatorFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, separator);
        QTemporaryDir dir;
        const QString path = dir.filePath("Grabnote.txt");
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file closes at the end of this block, so its bytes are written before
            // separatorFromFile reads them.
            file.write(content);
        }
        QCOMPARE(separatorFromFile(path), separator);
    }

    void droppedFiles_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("text");
        // Only the last part of each path is kept, one per line, joined with CR LF and with no
        // line end after the last.
        QTest::newRow("three files")
            << QStringList{"/home/u/a.txt", "/tmp/b c.pdf", "/d"} << "a.txt\r\nb c.pdf\r\nd";
        QTest::newRow("one file") << QStringList{"/x/y/z.png"} << "z.png";
        // A folder is named the same way as a file.
        QTest::newRow("folder") << QStringList{"/x/photos"} << "photos";
        const QString longName = QString(300, 'n') + ".txt";
        // Names are not cut, even at 304 characters.
        QTest::newRow("long name kept whole") << QStringList{"/deep/" + longName} << longName;
        QTest::newRow("line ends inside names")
            << QStringList{"\r", "/tmp/a\nb.txt", "/tmp/c\r\nd"} << "?\r\na?b.txt\r\nc??d";
    }
    void droppedFiles()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, text);
        QCOMPARE(droppedFileList(paths), text);
    }
};

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
