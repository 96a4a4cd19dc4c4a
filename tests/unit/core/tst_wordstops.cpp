// Where word moves stop and which word a double-click or a screen reader
// takes, by Unicode's word rules.

#include "core/WordStops.h"

#include <QtTest>

using Range = std::pair<qsizetype, qsizetype>;

class TestWordStops : public QObject
{
    Q_OBJECT

private slots:
    void moves_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("right"); // Ctrl+Right from the start
        QTest::addColumn<QList<qsizetype>>("left");  // Ctrl+Left from the end
        // Positions count UTF-16 units: 'd’où' spans 0 to 3 and its space 4, so Ctrl+Right from 0
        // lands on 5, where 'l’œuvre' starts, then 13 and the end at 18; Ctrl+Left stops at the
        // same word starts back to 0.
        QTest::newRow("typographic apostrophes inside words")
            << u"d’où l’œuvre vient"_qs << QList<qsizetype>{5, 13, 18}
            << QList<qsizetype>{13, 5, 0};
        QTest::newRow("straight apostrophes inside words")
            << u"d'où l'œuvre vient"_qs << QList<qsizetype>{5, 13, 18}
            << QList<qsizetype>{13, 5, 0};
        // The comma at 3 is a stop both ways: right goes to 3, then to 5 where 'bar' starts; left
        // from 8 goes to 5, 3, 0.
        QTest::newRow("a sign after a word is a stop")
            << u"foo, bar"_qs << QList<qsizetype>{3, 5, 8} << QList<qsizetype>{5, 3, 0};
        QTest::newRow("signs in a row are one stop")
            << u"a... b"_qs << QList<qsizetype>{1, 5, 6} << QList<qsizetype>{5, 1, 0};
        QTest::newRow("spaces around")
            << u"  deux  trois  "_qs << QList<qsizetype>{2, 8, 15} << QList<qsizetype>{8, 2, 0};
        // '3,14' stays one word with its comma between digits, so Ctrl+Right goes straight to the
        // euro sign at 5.
        QTest::newRow("a decimal number is one word")
            << u"3,14 €"_qs << QList<qsizetype>{5, 6} << QList<qsizetype>{5, 0};
        // The emoji is a surrogate pair taking units 3 and 4, so 'fin' starts at 6 and the line
        // ends at 9.
        QTest::newRow("a character outside the BMP")
            << u"ok \U0001F600 fin"_qs << QList<qsizetype>{3, 6, 9} << QList<qsizetype>{6, 3, 0};
    }
    void moves()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, right);
        QFETCH(QList<qsizetype>, left);
        const WordStops stops(text);
        QList<qsizetype> went;
        // Each move starts from the stop the last one reached; value() requires next to answer on
        // a whole line, and the loop ends once the line's end is reached.
        for (qsizetype at = 0; at < text.size();)
            went.append(at = stops.next(at).value());
        QCOMPARE(went, right);
        went.clear();
        for (qsizetype at = text.size(); at > 0;)
            went.append(at = stops.previous(at).value());
        QCOMPARE(went, left);
        // At the ends of the line, the moves stay there (the pane goes on
        // to the next or previous line).
        QCOMPARE(stops.next(text.size()), text.size());
        QCOMPARE(stops.previous(0), 0);
    }

    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("pos");
        QTest::addColumn<Range>("clicked");    // what a double-click selects
        QTest::addColumn<Range>("accessible"); // a screen reader's word
        // Units: 'd’où' 0 to 3, space 4, 'l’œuvre' 5 to 11, comma 12, space 13, 'vient' 14 to 18;
        // a screen reader's word takes the signs and spaces after it, while a double-click takes
        // the word, space or sign alone.
        const QString line = u"d’où l’œuvre, vient"_qs;
        QTest::newRow("in a word with ’") << line << qsizetype(3) << Range(0, 4) << Range(0, 5);
        QTest::newRow("on the space after it")
            << line << qsizetype(4) << Range(4, 5) << Range(0, 5);
        QTest::newRow("at the next word's start")
            << line << qsizetype(5) << Range(5, 12) << Range(5, 14);
        QTest::newRow("on a comma") << line << qsizetype(12) << Range(12, 13) << Range(5, 14);
        QTest::newRow("at the line's end")
            << line << qsizetype(19) << Range(14, 19) << Range(14, 19);
        QTest::newRow("spaces before the first word")
            << u"  deux"_qs << qsizetype(0) << Range(0, 2) << Range(0, 2);
        // With no word, a double-click takes the ';' alone and a screen reader the whole line.
        QTest::newRow("no word at all") << u" ; "_qs << qsizetype(1) << Range(1, 2) << Range(0, 3);
        QTest::newRow("empty line") << QString() << qsizetype(0) << Range(0, 0) << Range(0, 0);
    }
    void words()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, pos);
        QFETCH(Range, clicked);
        QFETCH(Range, accessible);
        const WordStops stops(text);
        QCOMPARE(stops.wordAt(pos), clicked);
        QCOMPARE(stops.accessibleWordAt(pos), accessible);
    }

    // Asked of a stretch cut out of a long line, every answer given is the
    // one the whole line gives, and a stretch reaching far enough either
    // side always answers.
    void stretchesAnswerAsTheWholeLine()
    {
        const QString line = u"d’où l’œuvre, 3,14 … «x» "_qs.repeated(40);
        const WordStops whole(line);
        // Moves a whole-line answer, a position or a Range, into the cut's coordinates; a missing
        // answer stays missing.
        const auto shifted = [](auto answer, qsizetype by) {
            if constexpr (std::is_same_v<decltype(answer), std::optional<qsizetype>>)
                return answer ? std::optional(*answer - by) : answer;
            else
                return answer ? std::optional(Range(answer->first - by, answer->second - by))
                              : answer;
        };
        int answered = 0;
        // Starting at 100 and stopping 100 before the end keeps from at 10 or more even for the
        // largest reach of 90, so every cut starts inside the line.
        for (qsizetype pos = 100; pos < line.size() - 100; pos += 7) {
            for (const qsizetype reach : {3, 20, 40, 90}) {
                const qsizetype from = pos - reach;
                const qsizetype to = std::min(line.size(), pos + reach);
                // The second argument is false for every cut, none of which begins where the line
                // begins, and the third is true only when the cut ends where the line does.
                const WordStops cut(QStringView(line).mid(from, to - from), false,
                                    to == line.size());
                const qsizetype at = pos - from;
                const auto check = [&](auto inCut, auto inWhole) {
                    if (inCut) {
                        ++answered;
                        QCOMPARE(inCut, shifted(inWhole, from));
                    } else {
                        // Only the narrower cuts may decline; at reach 90 a missing answer fails,
                        // naming pos.
                        QVERIFY2(reach < 90, qPrintable(QString::number(pos)));
                    }
                };
                check(cut.next(at), whole.next(pos));
                check(cut.previous(at), whole.previous(pos));
                check(cut.wordAt(at), whole.wordAt(pos));
                check(cut.accessibleWordAt(at), whole.accessibleWordAt(pos));
            }
        }
        // Guards against every cut having declined, which would let the test pass with nothing
        // compared.
        QVERIFY(answered > 0);
    }
};

QTEST_APPLESS_MAIN(TestWordStops)
#include "tst_wordstops.moc"
