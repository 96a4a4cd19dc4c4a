// The text pane: CR LF offsets over its UTF-8 buffer,
// selection, line list, captures without undo, its own clipboard data, a
// plain text box's keys, and where right-to-left characters are drawn.

#include "app/TextPane.h"
#include "app/TextPaneAccessible.h"
#include "core/ClipboardMarks.h"

#include <QClipboard>
#include <QGlyphRun>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace
{

// A Qt text box and the pane side by side, as a user sees them: the same
// font and size, shown; whether both are.
bool showAlike(QWidget &box, QWidget &pane)
{
    for (QWidget *widget : {&box, &pane}) {
        widget->setFont(QFont("DejaVu Sans", 10));
        widget->resize(400, 200);
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget))
            return false;
    }
    return true;
}

} // namespace

class TestTextPane : public QObject
{
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->clear(); }

    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("one line") << "abc";
        QTest::newRow("breaks") << "a\r\nb\r\n\r\nc\r\n";
        QTest::newRow("no-break space and line separator kept") << u"1\u00A0000 \u2028x\tz"_qs;
        QTest::newRow("accents and a character outside the BMP") << u"été 😀 ∑\r\nfin"_qs;
        QTest::newRow("U+FEFF first") << u"\uFEFFabc"_qs;
    }
    void textRoundTrip()
    {
        QFETCH(QString, text);
        TextPane pane;
        pane.setText(text);
        QCOMPARE(pane.text(), text);
        QCOMPARE(pane.textLength(), text.size());
        QCOMPARE(pane.isEmpty(), text.isEmpty());
        QVERIFY(!pane.isUndoAvailable()); // a load is no edit
    }

    void offsets_data()
    {
        QTest::addColumn<qsizetype>("offset");
        QTest::addColumn<qsizetype>("pos");  // byte position it falls on
        QTest::addColumn<qsizetype>("back"); // offset of that position
        // "ab\r\né😀\r\n\r\nef": é is 1 unit and 2 bytes, 😀 2 units and 4
        // bytes; offsets 0..14, bytes 0..17.
        QTest::newRow("start") << qsizetype(0) << qsizetype(0) << qsizetype(0);
        QTest::newRow("before first break") << qsizetype(2) << qsizetype(2) << qsizetype(2);
        QTest::newRow("inside first break") << qsizetype(3) << qsizetype(2) << qsizetype(2);
        QTest::newRow("second line") << qsizetype(4) << qsizetype(4) << qsizetype(4);
        QTest::newRow("after é") << qsizetype(5) << qsizetype(6) << qsizetype(5);
        QTest::newRow("inside the surrogate pair") << qsizetype(6) << qsizetype(6) << qsizetype(5);
        QTest::newRow("end of second line") << qsizetype(7) << qsizetype(10) << qsizetype(7);
        QTest::newRow("empty line") << qsizetype(9) << qsizetype(12) << qsizetype(9);
        QTest::newRow("inside its break") << qsizetype(10) << qsizetype(12) << qsizetype(9);
        QTest::newRow("last line") << qsizetype(11) << qsizetype(14) << qsizetype(11);
        QTest::newRow("end") << qsizetype(13) << qsizetype(16) << qsizetype(13);
        QTest::newRow("past the end") << qsizetype(40) << qsizetype(16) << qsizetype(13);
        QTest::newRow("negative") << qsizetype(-3) << qsizetype(0) << qsizetype(0);
    }
    void offsets()
    {
        QFETCH(qsizetype, offset);
        QFETCH(qsizetype, pos);
        QFETCH(qsizetype, back);
        // The same whether an assistive technology listens or not.
        TextPane pane;
        pane.setText(u"ab\r\né😀\r\n\r\nef"_qs);
        for (const bool listening : {false, true}) {
            if (listening)
                TextPaneAccessible::setListener([](QAccessibleEvent *) {});
            const auto quiet = qScopeGuard([] { TextPaneAccessible::setListener({}); });
            QCOMPARE(pane.textLength(), 13);
            QCOMPARE(pane.toBytePos(offset), pos);
            QCOMPARE(pane.toOffset(pos), back);
            QCOMPARE(pane.bytePosAfter(0, offset), pos);
        }
    }

    // The offsets follow every change, wherever it is: a load, captures at
    // either end, typing, deleting, undo, redo, emptying; each answer as
    // counted from the start.
    void theOffsetsFollowEveryChange()
    {
        TextPane pane;
        const auto check = [&pane](const char *after) {
            const QByteArray bytes = pane.bytes();
            QCOMPARE(pane.textLength(), QString::fromUtf8(bytes).size());
            for (qsizetype pos = 0; pos <= bytes.size(); pos += 997) {
                while (pos < bytes.size() && (uchar(bytes[pos]) & 0xC0) == 0x80)
                    ++pos;
                const qsizetype offset = QString::fromUtf8(bytes.left(pos)).size();
                QVERIFY2(pane.toOffset(pos) == offset, after);
                QVERIFY2(pane.toBytePos(offset) == pos, after);
            }
        };
        // Several of the index's stretches.
        const QByteArray line = u"ligne été 😀 € \uFFFE fin\r\n"_qs.toUtf8();
        pane.setBytes(line.repeated(3000));
        check("load");
        pane.insertAtStart(line.repeated(500));
        check("capture at the start");
        pane.insertAtEnd(line.repeated(500));
        check("capture at the end");
        pane.setCaret(line.size() * 1700 + 3);
        for (const QString &typed : {u"é"_qs, u"😀"_qs, u"x"_qs}) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QApplication::sendEvent(&pane, &key);
        }
        check("typing");
        pane.selectBytes(line.size() * 100, line.size() * 2500);
        QTest::keyClick(&pane, Qt::Key_Delete);
        check("deleting");
        pane.undo();
        check("undo");
        pane.redo();
        check("redo");
        pane.clear();
        check("emptied");
        pane.undo();
        check("emptying undone");
    }

    // Past the end of a text ending with a line break, and of no text.
    void offsetsPastTheEnd()
    {
        TextPane pane;
        QCOMPARE(pane.toBytePos(5), 0);
        pane.setText(u"é\r\n"_qs);
        QCOMPARE(pane.toBytePos(3), 4);
        QCOMPARE(pane.toBytePos(9), 4);
    }

    // A screen reader that starts or stops changes nothing in the pane:
    // no new document, nothing read-only, the same offsets.
    void aScreenReaderStartingRebuildsNothing()
    {
        TextPane pane;
        const QString text = u"ligne été 😀\r\n"_qs.repeated(20'000);
        pane.setText(text);
        const sptr_t document = pane.send(SCI_GETDOCPOINTER);
        QSignalSpy rebuilt(&pane, &TextPane::rebuilt);
        for (const bool listening : {true, false}) {
            TextPaneAccessible::setListener(
                listening ? std::function<void(QAccessibleEvent *)>([](QAccessibleEvent *) {})
                          : nullptr);
            QVERIFY(!pane.isRebuilding());
            QVERIFY(!pane.isReadOnly());
            QCOMPARE(pane.send(SCI_GETDOCPOINTER), document);
            QCOMPARE(pane.toBytePos(14 * 15'000), 18 * 15'000);
        }
        QTest::qWait(0);
        QVERIFY(rebuilt.isEmpty());
    }

    // A pane that outgrows 4-byte positions moves into a large-text
    // document: after a capture, at once before a paste.
    void aGrowingPaneMovesIntoALargeTextDocument()
    {
        const auto small = qScopeGuard([old = std::exchange(TextPane::SmallDocumentBytes, 100)] {
            TextPane::SmallDocumentBytes = old;
        });
        TextPane pane;
        pane.setText(QString(90, 'a'));
        QVERIFY(!pane.isLargeDocument());
        pane.insertAtEnd(QByteArray(20, 'b'));
        QTRY_VERIFY(pane.isLargeDocument());
        QCOMPARE(pane.bytes(), QByteArray(90, 'a') + QByteArray(20, 'b'));

        pane.setText(QString(90, 'a'));
        QVERIFY(!pane.isLargeDocument());
        QGuiApplication::clipboard()->setText(QString(20, 'c'));
        pane.setCaret(0);
        pane.paste();
        QVERIFY(pane.isLargeDocument());
        QCOMPARE(pane.bytes(), QByteArray(20, 'c') + QByteArray(90, 'a'));
    }

    void selection()
    {
        TextPane pane;
        pane.setText("ab\r\ncd\r\nef");
        pane.select(1, 5);
        QCOMPARE(pane.selStart(), 1);
        QCOMPARE(pane.selLength(), 5);
        QCOMPARE(pane.selText(), QString("b\r\ncd"));
        // The caret stands at the end of the selection.
        QCOMPARE(pane.send(SCI_GETCURRENTPOS), 6);

        pane.setSelStart(4);
        QCOMPARE(pane.selStart(), 4);
        QCOMPARE(pane.selLength(), 0);
        pane.setSelLength(4);
        QCOMPARE(pane.selText(), QString("cd\r\n"));

        // A length that runs past the end is cut there.
        pane.setSelStart(pane.textLength());
        pane.setSelLength(pane.textLength());
        QCOMPARE(pane.selStart(), 10);
        QCOMPARE(pane.selLength(), 0);
    }

    void lineList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty pane") << "" << QStringList();
        QTest::newRow("one line") << "abc" << QStringList{"abc"};
        QTest::newRow("last empty line left out") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("only one left out") << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("inner empty lines kept") << "\r\n\r\nx" << QStringList{"", "", "x"};
        QTest::newRow("long line cut")
            << QString(5000, 'x') + "\r\ny" << QStringList{QString(4096, 'x'), "y"};
    }
    void lineList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        TextPane pane;
        pane.setText(text);
        QCOMPARE(pane.lines(), lines);
    }

    // A line too long to be measured at once (over a million bytes, the
    // window answering meanwhile) is measured a slice at a time while the
    // pane is idle; then its characters stand where they would had it been
    // measured whole.
    void aLongLineIsMeasuredInSlices()
    {
        const QByteArray words = "une ligne sans fin, ";
        const qsizetype at = 900000 - 900000 % words.size();
        TextPane whole, sliced;
        whole.setBytes(words.repeated(950000 / words.size()));
        sliced.setBytes(words.repeated(1200000 / words.size()));
        QVERIFY(showAlike(whole, sliced));
        const auto x = [at](TextPane &pane) { return pane.send(SCI_POINTXFROMPOSITION, 0, at); };
        const long expected = x(whole);
        QVERIFY(expected > 1000000);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(x(sliced) - expected) <= 1,
                                  qPrintable(QString("%1, whole %2").arg(x(sliced)).arg(expected)),
                                  60000);
    }
    // Wrapped before its slices are all measured, it is wrapped as a line
    // measured whole.
    void aLongLineWrappedWhileMeasured()
    {
        const QByteArray line = QByteArray("une ligne sans fin, ").repeated(1200000 / 20);
        TextPane before, after;
        before.setWrapped(true);
        before.setBytes(line);
        after.setBytes(line);
        QVERIFY(showAlike(before, after));
        after.setWrapped(true);
        const auto rows = [](TextPane &pane) { return pane.send(SCI_WRAPCOUNT, 0); };
        QTRY_VERIFY(rows(before) > 1000);
        QTRY_COMPARE(rows(after), rows(before));
    }

    void lineListFollowsWrapping()
    {
        TextPane pane;
        pane.resize(200, 200);
        pane.setWrapped(true);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QString words = QString("word ").repeated(60).trimmed();
        pane.setText("short\r\n" + words + "\r\n" + words + "\r\nshort");
        const QStringList lines = pane.lines();
        QVERIFY2(lines.size() > 6, qPrintable(lines.join('|')));
        QCOMPARE(lines.first(), QString("short"));
        QCOMPARE(lines.last(), QString("short"));
        const QStringList pieces = lines.mid(1, lines.size() - 2);
        QCOMPARE(pieces.join(QString()), words + words);
        for (const QString &piece : pieces)
            QVERIFY2(piece.size() < 60, qPrintable(piece));
        // Wrapping off: one entry per line again.
        pane.setWrapped(false);
        QCOMPARE(pane.lines(), (QStringList{"short", words, words, "short"}));
    }

    void capturesAreInsertedWithoutUndo()
    {
        TextPane pane;
        pane.setText("old\r\ntext");
        pane.send(SCI_GOTOPOS, 0);
        QTest::keyClicks(&pane, "typed ");
        QCOMPARE(pane.text(), QString("typed old\r\ntext"));
        QVERIFY(pane.isUndoAvailable()); // the user's edits can be undone

        // The component's notices of what is about to change: type,
        // position, length.
        QList<std::tuple<int, qsizetype, qsizetype>> changes;
        connect(&pane, &ScintillaEditBase::modified, &pane,
                [&changes](Scintilla::ModificationFlags type, Scintilla::Position position,
                           Scintilla::Position length) {
                    changes.append({int(type), position, length});
                });
        QSignalSpy changing(&pane, &TextPane::changing);
        pane.insertAtEnd("\r\n\r\nnew");
        QCOMPARE(pane.text(), QString("typed old\r\ntext\r\n\r\nnew"));
        pane.insertAtStart(u"été\r\n\r\n"_qs.toUtf8());
        QCOMPARE(pane.text(), u"été\r\n\r\ntyped old\r\ntext\r\n\r\nnew"_qs);
        QVERIFY(!pane.isUndoAvailable()); // captures are not undone

        // Each insertion adds its own bytes where it goes and removes
        // nothing: the rest of the text stays as it is.
        QList<QPair<int, int>> inserted; // position, length
        for (const auto &[type, position, length] : changes) {
            if (type & SC_MOD_BEFOREINSERT)
                inserted.append({int(position), int(length)});
            QVERIFY(!(type & SC_MOD_BEFOREDELETE));
        }
        QCOMPARE(inserted, (QList<QPair<int, int>>{{15, 7}, {0, 9}}));
        QCOMPARE(changing.size(), 2);

        // Typing after a capture is undone alone, with Ctrl+Z.
        QTest::keyClick(&pane, Qt::Key_X);
        QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pane.text(), u"été\r\n\r\ntyped old\r\ntext\r\n\r\nnew"_qs);
    }

    void copyIsMarkedAsOwn()
    {
        TextPane pane;
        pane.setText(u"a\u00A0b\r\nc"_qs);
        pane.selectAll();
        pane.copy();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(isOwnContent(data->formats()));
        QCOMPARE(data->text(), u"a\u00A0b\nc"_qs);
    }

    void aSelectionStartingWithFeffIsCopiedWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // the selection: from there to the end
        QTest::addColumn<QString>("copied");
        QTest::newRow("first") << u"\uFEFFa\r\nb"_qs << 0 << u"\uFEFFa\nb"_qs;
        QTest::newRow("two first") << u"\uFEFF\uFEFFa"_qs << 0 << u"\uFEFF\uFEFFa"_qs;
        QTest::newRow("inside") << u"x\uFEFFy"_qs << 0 << u"x\uFEFFy"_qs;
        QTest::newRow("where the selection starts") << u"x\uFEFFy"_qs << 1 << u"\uFEFFy"_qs;
    }

    void aSelectionStartingWithFeffIsCopiedWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(QString, copied);
        TextPane pane;
        pane.setText(text);
        pane.select(from, pane.textLength() - from);
        pane.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    void pastedLineEndsBecomeCrLf()
    {
        TextPane pane;
        pane.setText("ab");
        pane.select(1, 0);
        QGuiApplication::clipboard()->setText("1\n2\r3\r\n4");
        pane.paste();
        QCOMPARE(pane.text(), QString("a1\r\n2\r\n3\r\n4b"));
        QCOMPARE(pane.selStart(), 11);
    }

    // Keys of a programmer's editor do nothing here; a plain text box's do
    // what they do there.
    void keys_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("after"); // "ab\r\ncd" with the caret after "a"
        const QString untouched = "ab\r\ncd";
        const auto ctrl = Qt::ControlModifier;
        const auto shift = Qt::ShiftModifier;
        for (const Qt::Key key :
             {Qt::Key_D, Qt::Key_L, Qt::Key_T, Qt::Key_U, Qt::Key_K, Qt::Key_E, Qt::Key_Slash,
              Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_Plus, Qt::Key_Minus}) {
            QTest::addRow("Ctrl+%s", qPrintable(QKeySequence(key).toString()))
                << QKeyCombination(ctrl, key) << untouched;
            QTest::addRow("Ctrl+Shift+%s", qPrintable(QKeySequence(key).toString()))
                << QKeyCombination(ctrl | shift, key) << untouched;
        }
        QTest::newRow("Backspace") << QKeyCombination(Qt::Key_Backspace) << "b\r\ncd";
        QTest::newRow("Delete") << QKeyCombination(Qt::Key_Delete) << "a\r\ncd";
        QTest::newRow("Ctrl+Delete") << QKeyCombination(ctrl, Qt::Key_Delete) << "a\r\ncd";
        QTest::newRow("Enter") << QKeyCombination(Qt::Key_Return) << "a\r\nb\r\ncd";
        QTest::newRow("Tab") << QKeyCombination(Qt::Key_Tab) << "a\tb\r\ncd";
        QTest::newRow("a letter types") << QKeyCombination(Qt::Key_Q) << "aqb\r\ncd";
        QTest::newRow("Ctrl+X cuts the selection (none: nothing)")
            << QKeyCombination(ctrl, Qt::Key_X) << untouched;
    }
    void keys()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, after);
        TextPane pane;
        pane.setText("ab\r\ncd");
        pane.select(1, 0);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::keyClick(&pane, key.key(), key.keyboardModifiers());
        QCOMPARE(pane.text(), after);
    }

    // Over a selection, as in a text box: Tab and a letter replace it (no
    // indenting of the lines); Insert never switches to overwriting.
    void keysAsInATextBox_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<int>("selected"); // from after "a" of "ab\r\ncd"
        QTest::addColumn<QString>("after");
        using K = QKeyCombination;
        QTest::newRow("Tab over two lines") << QList{K(Qt::Key_Tab)} << 4 << "a\td";
        QTest::newRow("a letter over two lines") << QList{K(Qt::Key_Q)} << 4 << "aqd";
        QTest::newRow("Insert, then letters")
            << QList{K(Qt::Key_Insert), K(Qt::Key_X), K(Qt::Key_Y)} << 0 << "axyb\r\ncd";
        QTest::newRow("Insert twice, then a letter")
            << QList{K(Qt::Key_Insert), K(Qt::Key_Insert), K(Qt::Key_X)} << 0 << "axb\r\ncd";
    }
    void keysAsInATextBox()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(int, selected);
        QFETCH(QString, after);
        TextPane pane;
        pane.setText("ab\r\ncd");
        pane.selectBytes(1, 1 + selected);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        for (const QKeyCombination key : keys)
            QTest::keyClick(&pane, key.key(), key.keyboardModifiers());
        QCOMPARE(pane.text(), after);
    }

    // Word moves and deletions as a plain Qt text box makes them, given the
    // same text and keys; a straight apostrophe inside a word keeps it
    // whole as the typographic one does (where the box splits it).
    void wordKeysAsInATextBox_data()
    {
        QTest::addColumn<QString>("text"); // line breaks LF
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selected"); // from the caret on
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("boxText"); // what the box is given, if not the text
        using K = QKeyCombination;
        const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        const K right(ctrl, Qt::Key_Right), left(ctrl, Qt::Key_Left);
        const K selectRight(ctrl | shift, Qt::Key_Right), selectLeft(ctrl | shift, Qt::Key_Left);
        const K eraseLeft(ctrl, Qt::Key_Backspace), eraseRight(ctrl, Qt::Key_Delete);
        const QString french = u"d’où l’œuvre vient"_qs;
        const QString straight = u"d'où l'œuvre vient"_qs;
        for (int n = 1; n <= 3; ++n) {
            QTest::addRow("Ctrl+Right ×%d over ’", n)
                << french << 0 << 0 << QList<K>(n, right) << QString();
            QTest::addRow("Ctrl+Left ×%d over ’", n)
                << french << 18 << 0 << QList<K>(n, left) << QString();
            QTest::addRow("Ctrl+Right ×%d over '", n)
                << straight << 0 << 0 << QList<K>(n, right) << french;
        }
        QTest::newRow("Ctrl+Shift+Right twice")
            << french << 0 << 0 << QList{selectRight, selectRight} << QString();
        QTest::newRow("Ctrl+Shift+Left from the end")
            << french << 18 << 0 << QList{selectLeft} << QString();
        QTest::newRow("Ctrl+Backspace after d’où")
            << french << 4 << 0 << QList{eraseLeft} << QString();
        QTest::newRow("Ctrl+Backspace after d'où")
            << straight << 4 << 0 << QList{eraseLeft} << french;
        QTest::newRow("Ctrl+Delete before d’où")
            << french << 0 << 0 << QList{eraseRight} << QString();
        QTest::newRow("Ctrl+Delete inside l’œuvre")
            << french << 7 << 0 << QList{eraseRight} << QString();
        QTest::newRow("Ctrl+Backspace over a selection")
            << french << 6 << 4 << QList{eraseLeft} << QString();
        const QString lines = u"foo, bar\n  suite; fin\n\nlà"_qs;
        QTest::newRow("Ctrl+Right across lines")
            << lines << 0 << 0 << QList<K>(9, right) << QString();
        QTest::newRow("Ctrl+Left across lines")
            << lines << 25 << 0 << QList<K>(9, left) << QString();
        QTest::newRow("Ctrl+Backspace at a line's start")
            << lines << 9 << 0 << QList{eraseLeft} << QString();
        QTest::newRow("Ctrl+Delete at a line's end")
            << lines << 8 << 0 << QList{eraseRight} << QString();
    }
    void wordKeysAsInATextBox()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, selected);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, boxText);
        QPlainTextEdit box(boxText.isEmpty() ? text : boxText);
        TextPane pane;
        QVERIFY(showAlike(box, pane));
        QString crLf = text;
        pane.setText(crLf.replace('\n', "\r\n"));
        // Offsets in the pane count a line break as two.
        const auto inPane = [&text](int offset) { return offset + text.left(offset).count('\n'); };
        pane.select(inPane(caret), inPane(caret + selected) - inPane(caret));
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(caret);
        cursor.setPosition(caret + selected, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        for (const QKeyCombination key : keys) {
            QTest::keyClick(&box, key.key(), key.keyboardModifiers());
            QTest::keyClick(&pane, key.key(), key.keyboardModifiers());
        }
        QString expected = box.toPlainText();
        if (!boxText.isEmpty())
            expected.replace(u'’', u'\'');
        const QString afterText = expected;
        QCOMPARE(pane.text(), expected.replace('\n', "\r\n"));
        const auto inPaneAfter = [&afterText](int offset) {
            return offset + afterText.left(offset).count('\n');
        };
        QCOMPARE(pane.toOffset(pane.caret()), inPaneAfter(box.textCursor().position()));
        QCOMPARE(pane.toOffset(pane.send(SCI_GETANCHOR)), inPaneAfter(box.textCursor().anchor()));
    }

    // A page move with less than a page left goes to the first or last line
    // at the same column, as in a text box, not to the text's start or end;
    // with more, it goes a page of lines (those on show but one) and the
    // caret keeps its place on the screen.
    void pageKeysAsInATextBox_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<int>("lineAfter"); // -1: a page on
        const auto down = QKeyCombination(Qt::Key_PageDown);
        const auto up = QKeyCombination(Qt::Key_PageUp);
        QTest::newRow("PageDown near the end") << 95 << down << 99;
        QTest::newRow("Shift+PageDown near the end")
            << 95 << QKeyCombination(Qt::ShiftModifier, Qt::Key_PageDown) << 99;
        QTest::newRow("PageUp near the start") << 4 << up << 0;
        QTest::newRow("Shift+PageUp near the start")
            << 4 << QKeyCombination(Qt::ShiftModifier, Qt::Key_PageUp) << 0;
        QTest::newRow("PageDown in the middle") << 30 << down << -1;
    }
    void pageKeysAsInATextBox()
    {
        QFETCH(int, line);
        QFETCH(QKeyCombination, key);
        QFETCH(int, lineAfter);
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines.append(QStringLiteral("ligne %1 du texte").arg(i, 2, 10, QChar('0')));
        QPlainTextEdit box(lines.join('\n'));
        TextPane pane;
        pane.setText(lines.join("\r\n"));
        QVERIFY(showAlike(box, pane));
        const int column = 7;
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(box.document()->findBlockByNumber(line).position() + column);
        box.setTextCursor(cursor);
        const long start = pane.send(SCI_FINDCOLUMN, line, column);
        pane.setCaret(start);
        const long y = pane.send(SCI_POINTYFROMPOSITION, 0, start);
        QTest::keyClick(&box, key.key(), key.keyboardModifiers());
        QTest::keyClick(&pane, key.key(), key.keyboardModifiers());
        const bool extending = key.keyboardModifiers() & Qt::ShiftModifier;
        const long caret = pane.send(SCI_GETCURRENTPOS);
        QCOMPARE(pane.send(SCI_GETANCHOR), extending ? start : caret);
        QCOMPARE(pane.send(SCI_GETCOLUMN, caret), column);
        if (lineAfter >= 0) {
            QCOMPARE(box.textCursor().blockNumber(), lineAfter);
            QCOMPARE(box.textCursor().positionInBlock(), column);
            QCOMPARE(pane.send(SCI_LINEFROMPOSITION, caret), lineAfter);
        } else {
            QCOMPARE(pane.send(SCI_LINEFROMPOSITION, caret),
                     line + pane.send(SCI_LINESONSCREEN) - 1);
            QCOMPARE(pane.send(SCI_POINTYFROMPOSITION, 0, caret), y);
        }
    }

    // A double-click selects the word as the box does: "d’où" whole.
    void doubleClickSelectsAWordAsATextBox()
    {
        const QString text = u"d’où l’œuvre, vient"_qs;
        QPlainTextEdit box(text);
        TextPane pane;
        pane.setText(text);
        QVERIFY(showAlike(box, pane));
        for (const int offset : {3, 0, 8, 16}) {
            QTextCursor cursor = box.textCursor();
            cursor.setPosition(offset);
            const QPoint onBox = box.cursorRect(cursor).center() + QPoint(3, 0);
            const QRect paneRect = pane.characterRect(pane.toBytePos(offset));
            const QPoint onPane(paneRect.left() + 3, paneRect.center().y());
            // As the window system tells a double-click: a click, then the
            // second press.
            for (const auto &[view, at] :
                 {std::pair(box.viewport(), onBox), std::pair(pane.viewport(), onPane)}) {
                QTest::mouseClick(view, Qt::LeftButton, {}, at);
                QTest::mouseDClick(view, Qt::LeftButton, {}, at);
            }
            QVERIFY(box.textCursor().hasSelection());
            QCOMPARE(pane.selText(), box.textCursor().selectedText());
            // Clicked apart so that the next ones are no triple click.
            QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(390, 190), 500);
            QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(390, 190), 500);
        }
    }

    // Alt held while dragging selects text as without it (no rectangle);
    // Ctrl held while turning the wheel scrolls (no zoom).
    void noProgrammersEditorMouse()
    {
        TextPane pane;
        pane.resize(300, 120);
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines.append(QStringLiteral("ligne numéro %1").arg(i));
        pane.setText(lines.join("\r\n"));
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QWidget *view = pane.viewport();
        const auto at = [&pane](long line, long column) {
            const long pos = pane.send(SCI_FINDCOLUMN, line, column);
            return QPoint(int(pane.send(SCI_POINTXFROMPOSITION, 0, pos)),
                          int(pane.send(SCI_POINTYFROMPOSITION, 0, pos)) + 4);
        };
        QTest::keyPress(&pane, Qt::Key_Alt);
        QTest::mousePress(view, Qt::LeftButton, Qt::AltModifier, at(0, 2));
        QTest::mouseMove(view, at(2, 6));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::AltModifier, at(2, 6));
        QTest::keyRelease(&pane, Qt::Key_Alt);
        QVERIFY(!pane.send(SCI_SELECTIONISRECTANGLE));
        QCOMPARE(pane.send(SCI_GETSELECTIONS), 1);

        // Ctrl down as the system tells it (the component asks the
        // application which keys are held, not the event).
        QTest::keyPress(pane.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::ControlModifier);
        QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view, &wheel);
        QTest::keyRelease(pane.windowHandle(), Qt::Key_Control);
        QCOMPARE(pane.send(SCI_GETZOOM), 0);
        QVERIFY(pane.send(SCI_GETFIRSTVISIBLELINE) > 0);
    }

    // Where the pane says each character is drawn, in a wrapped line of
    // Arabic between Latin words: on its row, inside the pane, and in each
    // row from left to right in the order Qt's layout gives the row's text.
    void rightToLeftCharactersAreWhereTheyAreDrawn()
    {
        TextPane pane;
        pane.setFont(QFont("DejaVu Sans", 10));
        pane.resize(260, 300);
        pane.setWrapped(true);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setText(u"abc مرحبا بالعالم xyz "_qs.repeated(6) + u"\r\nשלום עולם"_qs);
        // Once wrapped: the second line is shown below the rows of the first.
        QTRY_VERIFY(pane.send(SCI_VISIBLEFROMDOCLINE, 1) > 3);
        const QString text = pane.text();
        // The characters of each row, by where the pane puts them.
        QMap<int, QList<std::pair<int, QRect>>> rows; // by top: offset, box
        for (int offset = 0; offset < text.size(); ++offset) {
            if (text[offset] == '\r' || text[offset] == '\n')
                continue;
            const QRect box = pane.characterRect(pane.toBytePos(offset));
            QVERIFY2(box.left() >= 0 && box.right() < pane.viewport()->width() && box.width() > 0,
                     qPrintable(QString("%1: %2,%3").arg(offset).arg(box.left()).arg(box.width())));
            rows[box.top()].append({offset, box});
        }
        QVERIFY(rows.size() > 3); // wrapped
        for (const auto &row : std::as_const(rows)) {
            QString rowText;
            for (const auto &[offset, box] : row)
                rowText += text[offset];
            QTextLayout layout(rowText, pane.font());
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(100000);
            layout.endLayout();
            // Left edges, the pane's and the layout's, from the row's first
            // character on the screen.
            QList<int> drawn, laidOut;
            for (int i = 0; i < row.size(); ++i) {
                qreal left = 100000;
                for (const QGlyphRun &run : line.glyphRuns(i, 1))
                    for (const QPointF &place : run.positions())
                        left = qMin(left, place.x());
                drawn.append(row[i].second.left());
                laidOut.append(qRound(left));
            }
            const int drawnStart = *std::min_element(drawn.begin(), drawn.end());
            const int laidOutStart = *std::min_element(laidOut.begin(), laidOut.end());
            for (int i = 0; i < row.size(); ++i)
                QVERIFY2(qAbs((drawn[i] - drawnStart) - (laidOut[i] - laidOutStart)) <= 1,
                         qPrintable(QString("%1 in \"%2\": %3 against %4")
                                        .arg(i)
                                        .arg(rowText)
                                        .arg(drawn[i] - drawnStart)
                                        .arg(laidOut[i] - laidOutStart)));
        }
    }

    // A selected Latin line is drawn in the theme's selected text colour; a
    // line with right-to-left text keeps its text colour on the
    // selection's background (it is drawn whole, as Qt lays it out).
    void selectedTextColours()
    {
        TextPane pane;
        pane.setFont(QFont("DejaVu Sans", 14));
        pane.resize(400, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setText(u"Latin words here\r\nمرحبا بالعالم"_qs);
        pane.selectAll();
        const QImage shown = pane.viewport()->grab().toImage();
        const QPalette theme = QApplication::palette(&pane);
        const QColor highlight = theme.color(QPalette::Highlight);
        const QColor selectedText = theme.color(QPalette::HighlightedText);
        const QColor text = pane.palette().color(QPalette::Text);
        const int lineHeight = int(pane.send(SCI_TEXTHEIGHT, 0));
        // How many pixels of a line's row are near a colour.
        const auto inRow = [&](int row, const QColor &colour) {
            int count = 0;
            for (int y = row * lineHeight; y < (row + 1) * lineHeight; ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor pixel = shown.pixelColor(x, y);
                    count += qAbs(pixel.red() - colour.red()) +
                                 qAbs(pixel.green() - colour.green()) +
                                 qAbs(pixel.blue() - colour.blue()) <
                             60;
                }
            }
            return count;
        };
        QVERIFY(inRow(0, highlight) > 100);
        QVERIFY(inRow(1, highlight) > 100);
        QVERIFY2(inRow(0, selectedText) > 20, "the Latin line's text in the selected colour");
        // In the text colour: the caret's column at most (the caret is at
        // the start).
        QVERIFY2(inRow(0, text) <= lineHeight, "and not in the text colour");
        QVERIFY2(inRow(1, text) > 20, "the Arabic line's text in its own colour");
    }

    void looksLikeAPlainTextBox()
    {
        TextPane pane;
        for (int margin = 0; margin < 5; ++margin)
            QCOMPARE(pane.send(SCI_GETMARGINWIDTHN, margin), 0);
        QCOMPARE(pane.send(SCI_GETEOLMODE), sptr_t(SC_EOL_CRLF));
        pane.setFontColor(0x0000FF); // red, as 0x00BBGGRR
        pane.setBackColor(0x00FFFF); // yellow
        QCOMPARE(pane.palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(pane.palette().color(QPalette::Base), QColor(Qt::yellow));
        // The component draws every style in them (0xBBGGRR).
        for (const int style : {STYLE_DEFAULT, 0, 1}) {
            QCOMPARE(pane.send(SCI_STYLEGETFORE, style), 0x0000FF);
            QCOMPARE(pane.send(SCI_STYLEGETBACK, style), 0x00FFFF);
        }
    }
};

QTEST_MAIN(TestTextPane)
#include "tst_textpane.moc"
