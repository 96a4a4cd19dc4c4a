// The text pane's CR LF offsets, selection, line list and own clipboard data.

#include "OwnClipboard.h"
#include "TextPane.h"

#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

class TestTextPane : public QObject
{
    Q_OBJECT

private slots:
    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("one line") << "abc";
        QTest::newRow("breaks") << "a\r\nb\r\n\r\nc\r\n";
        QTest::newRow("no-break space and line separator kept") << u"1\u00A0000 \u2028x\tz"_qs;
    }
    void textRoundTrip()
    {
        QFETCH(QString, text);
        TextPane pane;
        pane.setText(text);
        // Text comes back unchanged: CR LF, no-break space, U+2028 and tab are not converted.
        // textLength counts each CR LF as two.
        QCOMPARE(pane.text(), text);
        QCOMPARE(pane.textLength(), text.size());
        QCOMPARE(pane.isEmpty(), text.isEmpty());
    }

    void offsets_data()
    {
        QTest::addColumn<qsizetype>("offset");
        QTest::addColumn<int>("pos");        // document position it falls on
        QTest::addColumn<qsizetype>("back"); // offset of that position
        // "ab\r\ncd\r\n\r\nef": CR LF offsets 0..12, document positions 0..8.
        QTest::newRow("start") << qsizetype(0) << 0 << qsizetype(0);
        QTest::newRow("before first break") << qsizetype(2) << 2 << qsizetype(2);
        // Offset 3 lies between the CR and LF of the first break, so it falls back to position 2,
        // before the break.
        QTest::newRow("inside first break") << qsizetype(3) << 2 << qsizetype(2);
        QTest::newRow("second line") << qsizetype(4) << 3 << qsizetype(4);
        QTest::newRow("end of second line") << qsizetype(6) << 5 << qsizetype(6);
        QTest::newRow("empty line") << qsizetype(8) << 6 << qsizetype(8);
        // Offset 9 is inside the break at offsets 8 and 9, so it maps to position 6 and back to 8.
        QTest::newRow("inside its break") << qsizetype(9) << 6 << qsizetype(8);
        QTest::newRow("last line") << qsizetype(10) << 7 << qsizetype(10);
        // The end is position 9, after "ab", a break, "cd", two breaks and "ef".
        QTest::newRow("end") << qsizetype(12) << 9 << qsizetype(12);
        // Offsets out of range are clamped to the start or the end.
        QTest::newRow("past the end") << qsizetype(40) << 9 << qsizetype(12);
        QTest::newRow("negative") << qsizetype(-3) << 0 << qsizetype(0);
    }
    void offsets()
    {
        QFETCH(qsizetype, offset);
        QFETCH(int, pos);
        QFETCH(qsizetype, back);
        TextPane pane;
        pane.setText("ab\r\ncd\r\n\r\nef");
        QCOMPARE(pane.textLength(), 12);
        QCOMPARE(pane.toDocPos(offset), pos);
        QCOMPARE(pane.toOffset(pos), back);
    }

    void selection()
    {
        TextPane pane;
        pane.setText("ab\r\ncd\r\nef");
        // select takes a CR LF start and length. Offsets 1 to 6 cover "b", a break and "cd".
        pane.select(1, 5);
        QCOMPARE(pane.selStart(), 1);
        QCOMPARE(pane.selLength(), 5);
        QCOMPARE(pane.selText(), QString("b\r\ncd"));
        // The caret stands at the end of the selection.
        QCOMPARE(pane.textCursor().position(), pane.toDocPos(6));

        // Moving the start collapses the selection to a caret.
        pane.setSelStart(4);
        QCOMPARE(pane.selStart(), 4);
        QCOMPARE(pane.selLength(), 0);
        pane.setSelLength(4);
        QCOMPARE(pane.selText(), QString("cd\r\n"));

        // A length that runs past the end is cut there.
        pane.setSelStart(pane.textLength());
        pane.setSelLength(pane.textLength());
        // Start 10 is the end, so any length becomes 0.
        QCOMPARE(pane.selStart(), 10);
        QCOMPARE(pane.selLength(), 0);
    }

    void lineList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty pane") << "" << QStringList();
        QTest::newRow("one line") << "abc" << QStringList{"abc"};
        // A single trailing empty line after the last break is left out, but a second one counts.
        QTest::newRow("last empty line left out") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("only one left out") << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("inner empty lines kept") << "\r\n\r\nx" << QStringList{"", "", "x"};
        // Lines longer than 4096 characters are cut to their first 4096.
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

    void lineListFollowsWrapping()
    {
        TextPane pane;
        pane.resize(200, 200);
        pane.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QString words = QString("word ").repeated(60).trimmed();
        pane.setText(words + "\r\nshort");
        const QStringList lines = pane.lines();
        QVERIFY2(lines.size() > 3, qPrintable(lines.join('|')));
        QCOMPARE(lines.last(), QString("short"));
        // Joined without a separator, the wrapped lines give back the long line, so wrapping loses
        // no characters, spaces included.
        QCOMPARE(lines.mid(0, lines.size() - 1).join(QString()), words);
    }

    void insertionsTouchOnlyTheNewText()
    {
        TextPane pane;
        pane.setText("old\r\ntext");
        // A typed edit makes undo available before the captures arrive.
        pane.textCursor().insertText("typed ");
        QVERIFY(pane.document()->isUndoAvailable());
        QSignalSpy changes(pane.document(), &QTextDocument::contentsChange);

        pane.insertAtEnd("\r\n\r\nnew");
        QCOMPARE(pane.text(), QString("typed old\r\ntext\r\n\r\nnew"));
        pane.insertAtStart("first\r\n\r\n");
        QCOMPARE(pane.text(), QString("first\r\n\r\ntyped old\r\ntext\r\n\r\nnew"));
        QVERIFY(!pane.document()->isUndoAvailable()); // captures are not undone

        // Each insertion adds its own characters (a break counts one in the
        // document) and removes nothing: the rest of the text stays as it is.
        QList<QPair<int, int>> removedAdded;
        for (const QList<QVariant> &change : changes)
            removedAdded.append({change.at(1).toInt(), change.at(2).toInt()});
        // "\r\n\r\nnew" has 7 characters in CR LF form but adds 5 to the document; "first\r\n\r\n"
        // has 9 and adds 7.
        QCOMPARE(removedAdded, (QList<QPair<int, int>>{{0, 5}, {0, 7}}));
    }

    void copyIsMarkedAsOwn()
    {
        TextPane pane;
        pane.setText(u"a\u00A0b\r\nc"_qs);
        pane.selectAll();
        pane.copy();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(isOwnMimeData(data));
        // The pane's mark is on the data, each CR LF leaves as LF, and the no-break space is kept.
        QCOMPARE(data->text(), u"a\u00A0b\nc"_qs);
    }
};

QTEST_MAIN(TestTextPane)
#include "tst_textpane.moc"
