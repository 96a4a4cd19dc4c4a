// Right-to-left text in the Scintilla 5 editor with the program's
// bidirectional layout: the screen place of every character follows the
// visual order that Qt's own text layout gives the same line (right to left
// inside a right-to-left run, digits left to right, the run between Latin
// words where the bidirectional algorithm puts it), and a click lands on the
// character drawn there.

#include "Scintilla.h"
#include "ScintillaEditBase.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QtTest>

namespace
{

const char *const FontName = "DejaVu Sans";
constexpr int FontSize = 12;

// The x of each caret place of the line (UTF-16 index), as Qt lays it out
// left to right with its bidirectional runs.
QList<qreal> qtCaretPlaces(const QString &text)
{
    QFont font(FontName);
    font.setPointSize(FontSize);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<qreal> places;
    for (int i = 0; i <= text.size(); ++i)
        places.append(line.cursorToX(i));
    return places;
}

} // namespace

class TestBidiLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScintillaEditBase> edit;

    sptr_t send(unsigned int message, uptr_t w = 0, sptr_t l = 0)
    {
        return edit->send(message, w, l);
    }

private slots:
    void init()
    {
        edit = std::make_unique<ScintillaEditBase>();
        edit->resize(900, 200);
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
        send(SCI_SETCODEPAGE, SC_CP_UTF8);
        send(SCI_STYLESETFONT, STYLE_DEFAULT, sptr_t(FontName));
        send(SCI_STYLESETSIZE, STYLE_DEFAULT, FontSize);
        send(SCI_STYLECLEARALL);
        for (int margin = 0; margin < 5; ++margin)
            send(SCI_SETMARGINWIDTHN, margin, 0);
        send(SCI_SETMARGINLEFT, 0, 0);
        send(SCI_SETBIDIRECTIONAL, SC_BIDIRECTIONAL_L2R);
        // The selection drawn by its screen intervals, under the text, in a
        // colour the tests can tell.
        send(SCI_SETSELECTIONLAYER, SC_LAYER_UNDER_TEXT);
        send(SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_BACK, sptr_t(0xFFFFC080));
        send(SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_INACTIVE_BACK, sptr_t(0xFFFFC080));
    }
    void cleanup() { edit.reset(); }

    void bidirectionalIsAccepted() { QCOMPARE(send(SCI_GETBIDIRECTIONAL), SC_BIDIRECTIONAL_L2R); }

    void charactersFollowTheVisualOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Arabic between Latin words") << u"abc مرحبا بالعالم xyz"_qs;
        QTest::newRow("Hebrew") << u"שלום עולם"_qs;
        QTest::newRow("Arabic with digits") << u"مرحبا 123 عالم"_qs;
        QTest::newRow("begins with Arabic") << u"كتاب جديد and more"_qs;
        QTest::newRow("Latin") << u"plain text, nothing else"_qs;
        // Whether a line holds right-to-left text is told by its characters,
        // not by how high their code points are.
        QTest::newRow("Arabic after ’ and €") << u"l’œuvre « مرحبا » 5 €"_qs;
        QTest::newRow("Hebrew presentation forms") << u"ab \uFB2A\uFB31\uFB4B cd"_qs;
        QTest::newRow("Arabic presentation forms") << u"ab \uFEDF\uFEFC\uFE8D cd"_qs;
        QTest::newRow("Latin with ’, €, CJK") << u"l’été, 5 €, 日本語"_qs;
    }
    void charactersFollowTheVisualOrder()
    {
        QFETCH(QString, text);
        const QByteArray utf8 = text.toUtf8();
        send(SCI_SETTEXT, 0, sptr_t(utf8.constData()));
        const QList<qreal> expected = qtCaretPlaces(text);
        for (int i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text.at(i).isLowSurrogate())
                continue;
            const auto position = uptr_t(text.left(i).toUtf8().size());
            const qreal x = qreal(send(SCI_POINTXFROMPOSITION, 0, sptr_t(position)));
            QVERIFY2(qAbs(x - expected[i]) <= 2.0,
                     qPrintable(QString("at %1: %2, Qt %3").arg(i).arg(x).arg(expected[i])));
        }
    }

    // A line is as wide as Qt lays it out: the editor's measure of it (its
    // scroll width, which follows the widest line drawn) ends where the
    // text does, so that the end of a selected line is drawn right after
    // it. Letters written right to left are measured as they are shaped
    // there (joined in their own direction), not forced left to right.
    void aLineIsAsWideAsQtLaysItOut()
    {
        QFETCH(QString, text);
        send(SCI_SETSCROLLWIDTH, 1);
        send(SCI_SETSCROLLWIDTHTRACKING, 1);
        const QByteArray utf8 = text.toUtf8();
        send(SCI_SETTEXT, 0, sptr_t(utf8.constData()));
        edit->viewport()->repaint();
        const QList<qreal> places = qtCaretPlaces(text);
        const qreal width = *std::max_element(places.begin(), places.end());
        QVERIFY2(qAbs(qreal(send(SCI_GETSCROLLWIDTH)) - width) <= 2.0,
                 qPrintable(QString("%1 against %2").arg(send(SCI_GETSCROLLWIDTH)).arg(width)));
    }
    void aLineIsAsWideAsQtLaysItOut_data() { charactersFollowTheVisualOrder_data(); }

    // Every line is drawn: each has ink in its band of the editor.
    void everyLineHasInk()
    {
        const QStringList lines = {u"abc مرحبا بالعالم xyz"_qs, u"שלום עולם"_qs,
                                   u"مرحبا 123 عالم"_qs, u"كتاب جديد"_qs};
        const QByteArray utf8 = lines.join('\n').toUtf8();
        send(SCI_SETTEXT, 0, sptr_t(utf8.constData()));
        const QImage shown = edit->grab().toImage();
        shown.save(QDir::temp().filePath("grabnote-bidi-lines.png"));
        const int height = int(send(SCI_TEXTHEIGHT, 0));
        for (int line = 0; line < lines.size(); ++line) {
            int ink = 0;
            for (int y = line * height; y < (line + 1) * height; ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    ink += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
            }
            QVERIFY2(ink > 20, qPrintable(QString("line %1: %2 dark pixels").arg(line).arg(ink)));
        }
    }

    // Each line is drawn as Qt draws it: the columns that hold ink are the
    // same, also on a line long enough for the editor to draw it in several
    // pieces, and with a selection over a right-to-left word.
    void linesAreDrawnAsQtDrawsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectFrom"); // UTF-16; -1: nothing selected
        QTest::addColumn<int>("selectTo");
        QTest::newRow("Arabic between Latin words") << u"abc مرحبا بالعالم xyz"_qs << -1 << -1;
        QTest::newRow("Hebrew") << u"שלום עולם"_qs << -1 << -1;
        QTest::newRow("Arabic with digits") << u"مرحبا 123 عالم"_qs << -1 << -1;
        QTest::newRow("selection in Arabic") << u"abc مرحبا بالعالم xyz"_qs << 4 << 9;
        QString longLine = "start ";
        for (int i = 0; i < 12; ++i)
            longLine += u"كلمة عربية طويلة "_qs;
        longLine += "end";
        QTest::newRow("long line") << longLine << -1 << -1;
    }
    void linesAreDrawnAsQtDrawsThem()
    {
        QFETCH(QString, text);
        QFETCH(int, selectFrom);
        QFETCH(int, selectTo);
        edit->resize(1900, 120);
        send(SCI_SETCARETSTYLE, CARETSTYLE_INVISIBLE);
        const QByteArray utf8 = text.toUtf8();
        send(SCI_SETTEXT, 0, sptr_t(utf8.constData()));
        if (selectFrom >= 0)
            send(SCI_SETSEL, uptr_t(text.left(selectFrom).toUtf8().size()),
                 sptr_t(text.left(selectTo).toUtf8().size()));
        const int height = int(send(SCI_TEXTHEIGHT, 0));
        const QImage shown = edit->grab(QRect(0, 0, edit->width(), height)).toImage();

        QImage drawn(shown.size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QFont font(FontName);
            font.setPointSize(FontSize);
            QTextLayout layout(text, font);
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(100000);
            layout.endLayout();
            QPainter painter(&drawn);
            painter.setPen(Qt::black);
            // Qt's own highlight of the same characters.
            QList<QTextLayout::FormatRange> selections;
            if (selectFrom >= 0) {
                QTextLayout::FormatRange range;
                range.start = selectFrom;
                range.length = selectTo - selectFrom;
                range.format.setBackground(QColor(0x80, 0xC0, 0xFF));
                selections.append(range);
            }
            layout.draw(&painter, QPointF(0, (height - line.height()) / 2), selections);
        }
        // Ink: dark, and not the selection's background.
        const auto inkColumns = [](const QImage &image) {
            QList<bool> columns;
            for (int x = 0; x < image.width(); ++x) {
                bool ink = false;
                for (int y = 0; y < image.height() && !ink; ++y)
                    ink = qGray(image.pixel(x, y)) < 100;
                columns.append(ink);
            }
            return columns;
        };
        const QList<bool> a = inkColumns(shown);
        const QList<bool> b = inkColumns(drawn);
        int differ = 0;
        int inked = 0;
        for (int x = 0; x < a.size(); ++x) {
            differ += a[x] != b[x] ? 1 : 0;
            inked += b[x] ? 1 : 0;
        }
        shown.save(QDir::temp().filePath("grabnote-bidi-shown.png"));
        drawn.save(QDir::temp().filePath("grabnote-bidi-qt.png"));
        QVERIFY(inked > 20);
        QVERIFY2(differ * 10 <= inked,
                 qPrintable(QString("%1 of %2 inked columns differ").arg(differ).arg(inked)));
        if (selectFrom < 0)
            return;
        // The selection's colour spans the columns where Qt highlights the
        // same characters.
        const auto highlighted = [](const QImage &image) {
            int first = -1;
            int last = -1;
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, 1);
                if (c.blue() > 200 && c.red() < 160) {
                    last = x;
                    if (first < 0)
                        first = x;
                }
            }
            return std::pair{first, last};
        };
        const auto [first, last] = highlighted(shown);
        const auto [qtFirst, qtLast] = highlighted(drawn);
        QVERIFY(qtFirst >= 0);
        QVERIFY2(qAbs(first - qtFirst) <= 2 && qAbs(last - qtLast) <= 2,
                 qPrintable(QString("selection drawn from %1 to %2, by Qt from %3 to %4")
                                .arg(first)
                                .arg(last)
                                .arg(qtFirst)
                                .arg(qtLast)));
    }

    // The keyboard moves the caret and extends the selection as it does in
    // a plain Qt text box (QPlainTextEdit) holding the same line, left to
    // right.
    void theKeyboardMovesAsInAQtTextBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys"); // R, L: right, left; r, l: with Shift; H, E: Home, End
        QTest::newRow("through Arabic") << u"abc مرحبا بالعالم xyz"_qs << "RRRRRRRRLL";
        QTest::newRow("selecting Arabic") << u"abc مرحبا بالعالم xyz"_qs << "RRRRrrrrr";
        QTest::newRow("Hebrew, from the end") << u"שלום עולם"_qs << "ELLLlll";
        QTest::newRow("digits in Arabic") << u"مرحبا 123 عالم"_qs << "RRRRRRRRrrrH";
    }
    void theKeyboardMovesAsInAQtTextBox()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        const QByteArray utf8 = text.toUtf8();
        send(SCI_SETTEXT, 0, sptr_t(utf8.constData()));
        send(SCI_GOTOPOS, 0);
        // Its paragraph left to right, as the pane's (not taken from the
        // text's first letter).
        QPlainTextEdit box(text);
        QTextCursor cursor = box.textCursor();
        QTextBlockFormat leftToRight;
        leftToRight.setLayoutDirection(Qt::LeftToRight);
        cursor.setBlockFormat(leftToRight);
        cursor.setPosition(0);
        box.setTextCursor(cursor);
        box.show();
        const auto utf16 = [&](sptr_t bytePosition) {
            return QString::fromUtf8(utf8.left(bytePosition)).size();
        };
        for (const QChar key : keys) {
            const Qt::KeyboardModifiers shift = key.isLower() ? Qt::ShiftModifier : Qt::NoModifier;
            const Qt::Key which = key.toUpper() == 'R'   ? Qt::Key_Right
                                  : key.toUpper() == 'L' ? Qt::Key_Left
                                  : key == 'H'           ? Qt::Key_Home
                                                         : Qt::Key_End;
            QTest::keyClick(edit.get(), which, shift);
            QTest::keyClick(&box, which, shift);
            QCOMPARE(utf16(send(SCI_GETCURRENTPOS)), qsizetype(box.textCursor().position()));
            QCOMPARE(utf16(send(SCI_GETANCHOR)), qsizetype(box.textCursor().anchor()));
        }
    }

    // A click just inside the visual right end of an Arabic word lands on
    // its first character (the word's logical start is on its right).
    void aClickAtTheRightEndOfAWordGivesItsStart()
    {
        const QString text = u"abc مرحبا xyz"_qs;
        const QByteArray utf8 = text.toUtf8();
        send(SCI_SETTEXT, 0, sptr_t(utf8.constData()));
        const int wordStart = 4; // "م"
        const int wordEnd = 9;
        const QList<qreal> places = qtCaretPlaces(text);
        qreal right = 0; // the word's right end on the screen
        for (int i = wordStart; i <= wordEnd; ++i)
            right = qMax(right, places[i]);
        const sptr_t hit = send(SCI_CHARPOSITIONFROMPOINT, uptr_t(right - 2), 5);
        QCOMPARE(hit, sptr_t(text.left(wordStart).toUtf8().size()));
    }

    // The component in a legacy character set (here Windows-1251, Cyrillic)
    // converts what it copies, what is pasted, what a search folds and what
    // changes case, through Qt's string converters.
    void aLegacyCharacterSetConverts()
    {
        send(SCI_SETBIDIRECTIONAL, SC_BIDIRECTIONAL_DISABLED);
        send(SCI_SETCODEPAGE, 0);
        send(SCI_STYLESETCHARACTERSET, STYLE_DEFAULT, SC_CHARSET_CYRILLIC);
        send(SCI_STYLECLEARALL);
        const auto text = [this] {
            QByteArray bytes(int(send(SCI_GETLENGTH)), '\0');
            send(SCI_GETTEXT, uptr_t(bytes.size() + 1), sptr_t(bytes.data()));
            return bytes;
        };
        send(SCI_SETTEXT, 0, sptr_t("\xc0\xe1\xe2 x")); // "Абв x"

        send(SCI_SELECTALL);
        send(SCI_COPY);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Абв x"_qs);

        QGuiApplication::clipboard()->setText(u"Ёж"_qs);
        send(SCI_DOCUMENTEND);
        send(SCI_PASTE);
        QCOMPARE(text(), QByteArray("\xc0\xe1\xe2 x\xa8\xe6"));

        send(SCI_SETSEARCHFLAGS, 0);
        send(SCI_SETTARGETRANGE, 0, send(SCI_GETLENGTH));
        const QByteArray wanted("\xe0\xc1\xc2"); // "аБВ"
        QCOMPARE(send(SCI_SEARCHINTARGET, uptr_t(wanted.size()), sptr_t(wanted.constData())),
                 sptr_t(0));

        send(SCI_SETSEL, 0, 3);
        send(SCI_LOWERCASE);
        send(SCI_SETSEL, 6, 8);
        send(SCI_UPPERCASE);
        QCOMPARE(text(), QByteArray("\xe0\xe1\xe2 x\xa8\xc6")); // "абв xЁЖ"
    }
};

QTEST_MAIN(TestBidiLayout)
#include "tst_bidilayout.moc"
