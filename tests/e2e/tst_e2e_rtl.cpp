// Arabic and Hebrew in the real program's pane, as the user and a screen
// reader meet them: where each character is drawn (read over AT-SPI, as
// tst_e2e_accessibility reads the pane) against the order Qt's own text
// layout gives for the same line, ink where each character is said to be,
// a click on an Arabic word and a selection made with the keyboard.

#include "tests/e2e/DesktopDriver.h"

#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>
#include <limits>
#include <numeric>

namespace
{

const QStringList kLines = {
    u"abc مرحبا بالعالم xyz"_qs, // Arabic between Latin words
    u"שלום עולם"_qs,             // Hebrew alone
    u"مرحبا 123 عالم"_qs,        // Arabic around digits
    u"كتاب جديد abc"_qs,         // a line that begins with Arabic
};

// Where each line starts in the pane's text (a line break counts two).
int lineOffset(int line)
{
    int offset = 0;
    for (int i = 0; i < line; ++i)
        offset += kLines[i].size() + 2;
    return offset;
}

// The characters of a line from left to right on the screen, as Qt lays
// the line out in a left-to-right paragraph: by where the glyphs of each
// begin.
QList<int> visualOrder(const QString &text)
{
    QTextLayout layout(text);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<qreal> left;
    for (int i = 0; i < text.size(); ++i) {
        qreal x = std::numeric_limits<qreal>::max();
        for (const QGlyphRun &run : line.glyphRuns(i, 1))
            for (const QPointF &place : run.positions())
                x = qMin(x, place.x());
        left.append(x);
    }
    QList<int> order(text.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&left](int a, int b) { return left[a] < left[b]; });
    return order;
}

// The same order from where the pane says it draws each character.
QList<int> drawnOrder(const QList<QRect> &boxes)
{
    QList<int> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&boxes](int a, int b) { return boxes[a].x() < boxes[b].x(); });
    return order;
}

// Where the pane draws each character of a line, on the screen.
QList<QRect> extentsOf(int line)
{
    const int from = lineOffset(line);
    const QStringList rows = readOverAtSpi({"extents", QString::number(from),
                                            QString::number(from + kLines[line].size())})
                                 .split('\n', Qt::SkipEmptyParts);
    QList<QRect> boxes;
    for (const QString &row : rows) {
        const QStringList v = row.split(' ');
        if (v.size() == 4)
            boxes.append(QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()));
    }
    return boxes;
}

QImage screenshot()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("screen.png");
    runTool("import", {"-window", "root", path});
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The share of a box's pixels (inset by so many) that have this colour.
double shareOf(const QImage &image, const QRect &box, QRgb colour, int inset)
{
    const QRect inner = box.adjusted(inset, inset, -inset, -inset) & image.rect();
    if (inner.isEmpty())
        return 0;
    int same = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            same += image.pixel(x, y) == colour;
    return double(same) / (inner.width() * inner.height());
}

// The commonest colour of a box: the pane's background there.
QRgb commonest(const QImage &image, const QRect &box)
{
    QHash<QRgb, int> counts;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end()).key();
}

QList<int> caretAndSelection()
{
    QList<int> values;
    for (const QString &value : readOverAtSpi({"caret"}).split(' '))
        values.append(value.toInt());
    return values;
}

} // namespace

class TestEndToEndRightToLeft : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> atspi;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the test through scripts/with-desktop.sh");
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
        runTool("xset", {"r", "off"});
    }

    void cleanupTestCase() { atspi.reset(); }

    void arabicAndHebrewAreDrawnAsWritten()
    {
        ProgramRun program;
        {
            QFile file(program.file("Grab_All.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kLines.join("\r\n").toUtf8());
        }
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        QTRY_VERIFY(readOverAtSpi({"text"}).contains(kLines.last()));

        // Each line's characters are drawn in the order Qt's layout gives:
        // right to left inside a right-to-left run, digits left to right.
        QList<QList<QRect>> boxes;
        for (int line = 0; line < kLines.size(); ++line) {
            boxes.append(extentsOf(line));
            QCOMPARE(boxes[line].size(), kLines[line].size());
            for (const QRect &box : boxes[line]) {
                QVERIFY2(box.width() > 0 && box.height() > 0, qPrintable(kLines[line]));
                QCOMPARE(box.y(), boxes[line].first().y());
            }
            QCOMPARE(drawnOrder(boxes[line]), visualOrder(kLines[line]));
        }

        // Every character that is not a space has ink where it is said to
        // be drawn, once the pane has drawn them: the first that has none.
        QRect pane;
        for (const QList<QRect> &line : boxes)
            for (const QRect &box : line)
                pane |= box;
        QRgb background = 0;
        const auto withoutInk = [&] {
            const QImage shown = screenshot();
            background = commonest(shown, pane);
            for (int line = 0; line < kLines.size(); ++line) {
                for (int i = 0; i < kLines[line].size(); ++i) {
                    if (kLines[line][i] != ' ' &&
                        shareOf(shown, boxes[line][i], background, 0) >= 0.95)
                        return QString("%1, character %2").arg(kLines[line]).arg(i);
                }
            }
            return QString();
        };
        QString missing;
        QTRY_VERIFY2((missing = withoutInk()).isEmpty(), qPrintable(missing));

        // A click at the right end of an Arabic word, where it begins to be
        // read, puts the caret before its first character.
        const QRect first = boxes[0][4]; // the first letter of "مرحبا"
        runTool("xdotool", {"mousemove", QString::number(first.right() - first.width() / 4),
                            QString::number(first.center().y()), "click", "1"});
        QTRY_COMPARE(caretAndSelection().value(0), lineOffset(0) + 4);

        // Selected with the keyboard from the start of a line that begins
        // with Arabic: the caret moves through the text as it is read, and
        // the selection is drawn under the characters it holds, on either
        // side of the digits it splits.
        runTool("xdotool", {"key", "Down", "Down", "Home"});
        QTRY_COMPARE(caretAndSelection().value(0), lineOffset(2));
        for (int i = 0; i < 7; ++i)
            runTool("xdotool", {"key", "shift+Right"});
        const int start = lineOffset(2);
        QTRY_COMPARE(caretAndSelection(), (QList<int>{start + 7, start, start + 7}));
        // Once drawn: the first character drawn otherwise.
        const auto drawnOtherwise = [&] {
            const QImage selected = screenshot();
            for (int i = 0; i < kLines[2].size(); ++i) {
                const double plain = shareOf(selected, boxes[2][i], background, 1);
                const QString which = QString("character %1 (%2)").arg(i).arg(plain);
                if (i < 7 && plain >= 0.2)
                    return which + " should be selected";
                if (i >= 7 && plain <= 0.5)
                    return which + " should not be selected";
            }
            return QString();
        };
        QString otherwise;
        QTRY_VERIFY2((otherwise = drawnOtherwise()).isEmpty(), qPrintable(otherwise));
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_MAIN(TestEndToEndRightToLeft)
#include "tst_e2e_rtl.moc"
