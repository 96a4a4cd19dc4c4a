// Searching the pane's text.

#include "core/TextSearch.h"

#include <QtTest>

class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    // Each row's found list holds one result per press in UTF-16 offsets, and -1 means a beep.
    // After a beep nothing wraps round and later presses beep again.
    void presses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("how"); // D down / U up, then M match case, W whole word
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QList<int>>("found"); // successive presses; -1 beeps

        // After a match, the next press searches from one past the match's start, so overlapping
        // occurrences are found at 0, 1 and 2.
        QTest::newRow("overlapping, down") << "aaaa"
                                           << "aa"
                                           << "D" << 0 << 0 << QList<int>{0, 1, 2, -1, -1};
        QTest::newRow("caret before an occurrence") << "abc abc"
                                                    << "abc"
                                                    << "D" << 4 << 0 << QList<int>{4, -1};
        QTest::newRow("up from the caret after a") << "aa"
                                                   << "a"
                                                   << "U" << 1 << 0 << QList<int>{-1};
        QTest::newRow("up finds the overlapping one")
            << "xaaaaaa"
            << "aa"
            << "U" << 5 << 2 << QList<int>{4, 3, 2, 1, -1};
        QTest::newRow("up through the text") << "one two one"
                                             << "one"
                                             << "U" << 11 << 0 << QList<int>{8, 0, -1};
        QTest::newRow("accents fold without match case")
            << u"x ÉTÉ été"_qs << u"été"_qs << "D" << 0 << 0 << QList<int>{2, 6, -1};
        QTest::newRow("accented occurrence at the caret is passed over")
            << u"ÉTÉ été"_qs << u"été"_qs << "D" << 0 << 0 << QList<int>{4, -1};
        QTest::newRow("up, accents fold")
            << u"été ÉTÉ"_qs << u"ÉTÉ"_qs << "U" << 7 << 0 << QList<int>{4, 0, -1};
        QTest::newRow("match case") << "abc Abc"
                                    << "Abc"
                                    << "DM" << 0 << 0 << QList<int>{4, -1};
        // Matches must be delimited: "achat" and "chats" are passed over, while the period and the
        // underscore in "chat_noir" both count as boundaries.
        QTest::newRow("whole word") << "le chat. achat chats chat_noir chat"
                                    << "chat"
                                    << "DW" << 0 << 0 << QList<int>{3, 21, 31, -1};
        // An accented neighbour counts as a boundary, so the lone "t" inside "été" is a whole
        // word.
        QTest::newRow("whole word, accented neighbours") << u"été"_qs << "t"
                                                         << "DW" << 0 << 0 << QList<int>{1, -1};
        QTest::newRow("whole word at both ends") << "ab ab"
                                                 << "ab"
                                                 << "DW" << 0 << 0 << QList<int>{0, 3, -1};
        QTest::newRow("line break counts two") << "ab\r\ncd"
                                               << "cd"
                                               << "D" << 0 << 0 << QList<int>{4, -1};
        // A match may span a CR LF, which takes two offsets.
        QTest::newRow("across a line break") << "ab\r\ncd ab\r\ncd"
                                             << "b\r\nc"
                                             << "D" << 0 << 0 << QList<int>{1, 8, -1};
        QTest::newRow("empty pane") << ""
                                    << "x"
                                    << "D" << 0 << 0 << QList<int>{-1};
        QTest::newRow("empty pane, up") << ""
                                        << "x"
                                        << "U" << 0 << 0 << QList<int>{-1};
        QTest::newRow("empty search text") << "abc"
                                           << ""
                                           << "D" << 0 << 0 << QList<int>{-1};
        // Each emoji takes two offsets, so "😀A" starts at 7; it matches "😀a" because match case is
        // off.
        QTest::newRow("characters outside the BMP")
            << u"😀a😀b 😀A"_qs << u"😀a"_qs << "D" << 0 << 0 << QList<int>{0, 7, -1};
        QTest::newRow("characters outside the BMP, up")
            << u"😀a😀b 😀A"_qs << u"😀"_qs << "U" << 9 << 0 << QList<int>{7, 3, 0, -1};
        // Only "ab" is left after the caret at 1, so the press beeps instead of wrapping back to
        // the match at 0.
        QTest::newRow("longer than what is left") << "abcab"
                                                  << "abc"
                                                  << "D" << 1 << 0 << QList<int>{-1};
    }
    void presses()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, how);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QList<int>, found);
        FindOptions options;
        // The option flags are read from the letters in the how column.
        options.Down = how.contains('D');
        options.MatchCase = how.contains('M');
        options.WholeWord = how.contains('W');

        // The pane's buffer is UTF-8; the table speaks in UTF-16 offsets.
        const QByteArray buffer = text.toUtf8();
        // This maps a UTF-16 offset to its byte position in the UTF-8 buffer; for example, offset
        // 2 in "😀a" is byte 4.
        const auto toByte = [&](qsizetype offset) { return text.left(offset).toUtf8().size(); };
        const auto toOffset = [&](qsizetype byte) {
            // A negative result from findNext, meaning a beep, is passed through unchanged rather
            // than converted.
            return byte < 0 ? byte : QString::fromUtf8(buffer.left(byte)).size();
        };
        QList<int> presses;
        qsizetype start = selStart, length = selLength;
        for (int i = 0; i < found.size(); ++i) {
            const qsizetype at = toOffset(findNext(buffer, toByte(start), length, what, options));
            presses.append(int(at));
            // A beep leaves the selection as it was, so each later press starts from the same
            // place.
            if (at >= 0)
                start = at, length = what.size(); // a match selects it
        }
        QCOMPARE(presses, found);
    }
};

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
