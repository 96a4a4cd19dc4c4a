// The pane's offsets in UTF-16 units: counted from sparse marks, kept up
// to date by each change, reading little of the text.

#include "core/Utf16Index.h"

#include <QRandomGenerator>
#include <QtTest>

namespace
{

// A text the index is asked about, which tells how much of it was read.
struct Text {
    QByteArray bytes;
    mutable qsizetype read = 0;

    Utf16Index::Reader reader() const
    {
        return [this](qsizetype from, qsizetype to, const Utf16Index::Step &step) {
            // In two spans where it can be, as a gap buffer is read.
            const qsizetype middle = from + (to - from) / 2;
            for (const auto &[begin, end] : {std::pair{from, middle}, std::pair{middle, to}}) {
                if (begin == end)
                    continue;
                read += end - begin;
                if (!step(QByteArrayView(bytes).sliced(begin, end - begin)))
                    return;
            }
        };
    }
};

// The characters a text is made of: one to four bytes, a noncharacter, a
// line break.
const QList<QByteArray> &characters()
{
    static const QList<QByteArray> all{"a",
                                       "\r\n",
                                       "\xc3\xa9" /* é */,
                                       "\xe2\x82\xac" /* € */,
                                       "\xef\xbf\xbe" /* U+FFFE */,
                                       "\xf0\x9f\x98\x80" /* 😀 */,
                                       "z"};
    return all;
}

QByteArray randomText(QRandomGenerator &random, qsizetype characterCount)
{
    QByteArray text;
    for (qsizetype i = 0; i < characterCount; ++i)
        text += characters()[random.bounded(int(characters().size()))];
    return text;
}

// A character's start at or before pos.
qsizetype characterStart(const QByteArray &text, qsizetype pos)
{
    while (pos > 0 && pos < text.size() && (uchar(text[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

// Every position's offset, and what each offset falls on, counted from the
// start: a four-byte character takes two units, every other one.
struct Expected {
    std::vector<qsizetype> offsets;   // by position
    std::vector<qsizetype> positions; // by offset, one past the end too

    explicit Expected(const QByteArray &text)
    {
        qsizetype units = 0;
        for (qsizetype at = 0; at <= text.size(); ++at) {
            offsets.push_back(units);
            if (at == text.size())
                break;
            const uchar byte = uchar(text[at]);
            if ((byte & 0xC0) == 0x80)
                continue;
            positions.push_back(at);
            if (byte >= 0xF0)
                positions.push_back(at);
            units += byte >= 0xF0 ? 2 : 1;
        }
        positions.push_back(text.size());
    }
};

// Asks the index about positions and offsets all along the text, and how
// much it read to answer.
void checkAnswers(const Utf16Index &index, const Text &text, QRandomGenerator &random)
{
    const Expected expected(text.bytes);
    QCOMPARE(index.byteLength(), text.bytes.size());
    QCOMPARE(index.units(), expected.offsets.back());
    const auto reader = text.reader();
    for (int probe = 0; probe < 200; ++probe) {
        const qsizetype pos = random.bounded(text.bytes.size() + 1);
        text.read = 0;
        QCOMPARE(index.offsetOf(pos, reader), expected.offsets[std::size_t(pos)]);
        QVERIFY2(text.read <= 2 * Utf16Index::kStretch + 4, qPrintable(QString::number(text.read)));
        const qsizetype offset = random.bounded(qsizetype(expected.positions.size()) + 2);
        text.read = 0;
        QCOMPARE(index.positionOf(offset, reader),
                 expected.positions[std::min(std::size_t(offset), expected.positions.size() - 1)]);
        QVERIFY2(text.read <= 2 * Utf16Index::kStretch + 4, qPrintable(QString::number(text.read)));
    }
    // The ends.
    QCOMPARE(index.offsetOf(text.bytes.size(), reader), expected.offsets.back());
    QCOMPARE(index.positionOf(expected.offsets.back(), reader), text.bytes.size());
    QCOMPARE(index.positionOf(0, reader), 0);
}

} // namespace

class TestUtf16Index : public QObject
{
    Q_OBJECT

private slots:
    void countsUnitsAsThePaneDoes()
    {
        // Every byte value, at every alignment and length the sixteen-byte
        // rounds and the rest may take, against the count byte by byte.
        QByteArray all;
        for (int round = 0; round < 20; ++round) {
            for (int byte = 0; byte < 256; ++byte)
                all += char((byte * 7 + round) & 0xFF);
        }
        for (const qsizetype start : {0, 1, 15, 17}) {
            for (const qsizetype length : {0, 1, 15, 16, 17, 2031, 2032, 2033, 4000}) {
                const QByteArrayView bytes = QByteArrayView(all).sliced(start, length);
                qsizetype expected = 0;
                for (const char byte : bytes)
                    expected += ((uchar(byte) & 0xC0) != 0x80) + (uchar(byte) >= 0xF0);
                QCOMPARE(Utf16Index::unitsIn(bytes), expected);
            }
        }
        // Valid text counts as Qt counts it.
        QRandomGenerator random(7);
        const QByteArray text = randomText(random, 5000);
        QCOMPARE(Utf16Index::unitsIn(text), QString::fromUtf8(text).size());
    }

    // Loaded in pieces that cut characters, then changed by insertions and
    // removals anywhere, small and large: every answer as counted from the
    // start, none reading more than a stretch or two, a change reading no
    // more than itself and a stretch or two.
    void followsTheText()
    {
        QRandomGenerator random(42);
        Text text;
        text.bytes = randomText(random, 150'000);
        Utf16Index index;
        for (qsizetype at = 0; at < text.bytes.size();) {
            const qsizetype piece =
                std::min<qsizetype>(random.bounded(1, 40'000), text.bytes.size() - at);
            index.append(QByteArrayView(text.bytes).sliced(at, piece));
            at += piece;
        }
        checkAnswers(index, text, random);
        const qsizetype loadedMarks = index.markCount();
        QVERIFY(loadedMarks >= text.bytes.size() / (Utf16Index::kStretch + 4));
        QVERIFY(loadedMarks <= text.bytes.size() / Utf16Index::kStretch + 1);

        const auto reader = text.reader();
        for (int change = 0; change < 300; ++change) {
            const qsizetype pos = characterStart(text.bytes, random.bounded(text.bytes.size() + 1));
            // Mostly small, sometimes several stretches.
            const qsizetype size =
                random.bounded(10) == 0 ? random.bounded(60'000) : random.bounded(1, 200);
            text.read = 0;
            if (random.bounded(2) == 0) {
                const QByteArray added = randomText(random, size / 2 + 1);
                text.bytes.insert(pos, added);
                index.inserted(pos, added.size(), reader);
                QVERIFY(text.read <= added.size() + 2 * Utf16Index::kStretch + 4);
            } else {
                const qsizetype end =
                    characterStart(text.bytes, std::min(text.bytes.size(), pos + qsizetype(size)));
                index.removing(pos, end - pos, reader);
                text.bytes.remove(pos, end - pos);
                QVERIFY(text.read <= 4 * Utf16Index::kStretch + 8);
            }
            if (change % 30 == 0)
                checkAnswers(index, text, random);
        }
        checkAnswers(index, text, random);

        // Captures at the end, one after the other: the last stretch is
        // marked again as it grows, and the marks stay sparse.
        for (int capture = 0; capture < 2000; ++capture) {
            const QByteArray added = "\r\n\r\n" + randomText(random, 40);
            const qsizetype pos = text.bytes.size();
            text.bytes += added;
            index.inserted(pos, added.size(), reader);
        }
        checkAnswers(index, text, random);
        QVERIFY(index.markCount() <= 2 * (text.bytes.size() / Utf16Index::kStretch) + 2);

        // Everything removed: the start alone is left.
        index.removing(0, text.bytes.size(), reader);
        text.bytes.clear();
        QCOMPARE(index.markCount(), 1);
        checkAnswers(index, text, random);
    }
};

QTEST_GUILESS_MAIN(TestUtf16Index)
#include "tst_utf16index.moc"
