// The layout of printed text, on a device that records what it is asked to
// draw, the print command's failures, and the printing module loaded at the
// first print.

#include "app/Grabnote1.h"
#include "app/Printing.h"
#include "app/TextPane.h"
#include "core/PrinterTextFile.h"
#include "dialogs/ErrorBox.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Whether Qt's printing library is in the test's memory.
bool printSupportMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6PrintSupport");
}

// Every character is 10 units wide but 'i' (1 unit) and 'W' (25 units); a
// line of text is 12 units high, so printed lines stand 14 units apart.
class RecordingDevice : public PrintDevice
{
public:
    struct Drawn {
        int page, x, y;
        QString text;
        bool operator==(const Drawn &o) const
        {
            return page == o.page && x == o.x && y == o.y && text == o.text;
        }
    };

    int width = 1000;
    int height = 1000;
    int failAtPage = 0; // the page whose start fails, 0 for none
    QList<Drawn> drawn;
    int page = 0;
    bool ended = false;

    void beginDocument() override { page = 1; }
    int pageWidth() const override { return width; }
    int pageHeight() const override { return height; }
    int textHeight() const override { return 12; }
    int averageCharWidth() const override { return 10; }
    QSize extent(QStringView text) override
    {
        int w = 0;
        for (QChar c : text)
            w += c == u'i' ? 1 : c == u'W' ? 25 : 10;
        return {w, 12};
    }
    void draw(int x, int y, QStringView text) override
    {
        drawn.append({page, x, y, text.toString()});
    }
    void newPage() override
    {
        if (++page == failAtPage)
            throw PrinterOutputError();
    }
    void endDocument() override { ended = true; }
};

using Drawn = RecordingDevice::Drawn;

} // namespace

namespace QTest
{
template <> char *toString(const Drawn &d)
{
    return qstrdup(
        qPrintable(QString("page %1 (%2, %3) \"%4\"").arg(d.page).arg(d.x).arg(d.y).arg(d.text)));
}
} // namespace QTest

class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void tabs_data()
    {
        QTest::addColumn<QString>("before"); // what stands before the TAB
        QTest::addColumn<int>("x");          // where the text after it starts
        // The stop is every 8 average widths: t = 80.
        QTest::newRow("from 0") << "" << 80;
        QTest::newRow("from 1") << "i" << 80;
        QTest::newRow("from t - 1") << "abcdefgiiiiiiiii" << 160;
        QTest::newRow("from t") << "abcdefgh" << 160;
    }
    void tabs()
    {
        QFETCH(QString, before);
        QFETCH(int, x);
        RecordingDevice device;
        PrinterTextFile out(device);
        out.open();
        out.write(before + "\tX");
        out.endLine();
        out.close();
        QCOMPARE(device.drawn.last(), (Drawn{1, x, 0, "X"}));
    }

    void tabPastTheEdgeStartsALine()
    {
        RecordingDevice device;
        device.width = 100;
        PrinterTextFile out(device);
        out.open();
        out.write(u"abcdefghi\tX");
        out.endLine();
        out.close();
        QCOMPARE(device.drawn.last(), (Drawn{1, 0, 14, "X"}));
    }

    void longLineBreaksWhereItNoLongerFits()
    {
        RecordingDevice device;
        device.width = 100;
        printLines(device, {"abcdefghijklmnoWp"});
        const QList<Drawn> expected{
            {1, 0, 0, " "},
            {1, 0, 14, " abcdefghi"}, // 100 units: fits exactly
            {1, 0, 28, "jklmnoWp"},   // 95 units
        };
        QCOMPARE(device.drawn, expected);
        QVERIFY(device.ended);
    }

    void lineLongerThanTheBuffer()
    {
        // 300 characters arrive in buffers of 128 that go on along the line.
        RecordingDevice device;
        device.width = 100000;
        printLines(device, {QString(300, 'a')});
        QCOMPARE(device.drawn.size(), 4);
        QCOMPARE(device.drawn[1], (Drawn{1, 0, 14, " " + QString(127, 'a')}));
        QCOMPARE(device.drawn[2], (Drawn{1, 1280, 14, QString(128, 'a')}));
        QCOMPARE(device.drawn[3], (Drawn{1, 2560, 14, QString(45, 'a')}));
    }

    void pairsStayWholeAcrossBuffers()
    {
        // The line starts with a space: the emoji's two units would stand
        // at 127 and 128, across two buffers.
        RecordingDevice device;
        device.width = 100000;
        printLines(device, {QString(126, 'a') + u"😀b"_qs});
        QStringList pieces;
        for (const Drawn &d : device.drawn) {
            pieces.append(d.text);
            QVERIFY2(!d.text.endsWith(QChar(0xD83D)) && !d.text.startsWith(QChar(0xDE00)),
                     qPrintable(d.text));
        }
        // The blank first line, then the line, each after one space.
        QCOMPARE(pieces.join(QString()), "  " + QString(126, 'a') + u"😀b"_qs);
    }

    void characterWiderThanThePage()
    {
        RecordingDevice device;
        device.width = 20;
        printLines(device, {"WW"});
        // Each W stands alone on its line instead of never being placed.
        const QList<Drawn> expected{
            {1, 0, 0, " "}, {1, 0, 14, " "}, {1, 0, 28, "W"}, {1, 0, 42, "W"}};
        QCOMPARE(device.drawn, expected);
    }

    void formFeedStartsAPage()
    {
        RecordingDevice device;
        printLines(device, {"ab\fcd", "ef"});
        const QList<Drawn> expected{
            {1, 0, 0, " "}, {1, 0, 14, " ab"}, {2, 0, 0, "cd"}, {2, 0, 14, " ef"}};
        QCOMPARE(device.drawn, expected);
    }

    void pageBreak()
    {
        // A page of 100 units: a line starting at y > 100 - 2 * 14 = 72
        // goes to the next page, so six lines fit on a page.
        RecordingDevice device;
        device.height = 100;
        QStringList lines;
        for (int i = 1; i <= 12; ++i)
            lines.append(QString::number(i));
        printLines(device, lines);
        QCOMPARE(device.drawn.size(), 13);
        QCOMPARE(device.drawn[5], (Drawn{1, 0, 70, " 5"}));
        QCOMPARE(device.drawn[6], (Drawn{2, 0, 0, " 6"}));
        QCOMPARE(device.drawn[12], (Drawn{3, 0, 0, " 12"}));
    }

    void paneLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("abc") << "abc" << QStringList{" ", " abc"};
        QTest::newRow("one trailing break") << "abc\r\n" << QStringList{" ", " abc"};
        QTest::newRow("two trailing breaks") << "abc\r\n\r\n" << QStringList{" ", " abc", " "};
        QTest::newRow("long line cut")
            << QString(5000, 'x') << QStringList{" ", " " + QString(4096, 'x')};
    }
    void paneLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, printed);
        TextPane pane;
        pane.setText(text);
        RecordingDevice device;
        device.width = 1000000;
        printLines(device, pane.lines());
        // Pieces drawn on the same line are one printed line.
        QMap<int, QString> byLine;
        for (const Drawn &d : device.drawn)
            byLine[d.y] += d.text;
        QCOMPARE(byLine.values(), printed);
    }

    void everyLineOfALongPane()
    {
        QStringList lines;
        for (int i = 0; i < 70000; ++i)
            lines.append(QString::number(i));
        RecordingDevice device;
        printLines(device, lines);
        QCOMPARE(device.drawn.size(), 70001);
        QCOMPARE(device.drawn.last().text, QString(" 69999"));
    }

    void outputFailureEndsTheJob()
    {
        RecordingDevice device;
        device.height = 100;
        device.failAtPage = 2;
        QStringList lines(20, "x");
        QVERIFY_THROWS_EXCEPTION(PrinterOutputError, printLines(device, lines));
        QVERIFY(device.ended);
        QCOMPARE(device.drawn.size(), 6); // what was drawn before stays
    }

    // Qt's printing library comes in with the printing module, at the
    // first print, and errors of the system's printers come out of the
    // module as the print command expects them.
    void systemPrinterErrors()
    {
        QVERIFY(!printSupportMapped());
        Printing printers({GRABNOTE_PRINTING_DIR});
        QVERIFY(!printers.loaded());
        const std::unique_ptr<PrintDevice> none = printers.makePrinter(QString());
        QVERIFY(printSupportMapped());
        try {
            none->beginDocument();
            QFAIL("no error");
        } catch (const PrinterError &error) {
            QCOMPARE(error.message, QString("There is no default printer currently selected"));
        }
        const std::unique_ptr<PrintDevice> unknown = printers.makePrinter("no-such-printer-here");
        try {
            unknown->beginDocument();
            QFAIL("no error");
        } catch (const PrinterError &error) {
            QCOMPARE(error.message, QString("Printer selected is not valid"));
        }
    }

    // A module that is missing, or that is not one, is told in French at
    // the print; the folders are tried in order.
    void aModuleThatCannotBeLoaded_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no module
        QTest::addColumn<QString>("told");
        QTest::newRow("missing") << QByteArray() << "est introuvable";
        QTest::newRow("not a library") << QByteArray("not a library") << "ne se charge pas :";
    }
    void aModuleThatCannotBeLoaded()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        QTemporaryDir dir;
        if (!content.isEmpty()) {
            QFile module(dir.filePath(Printing::ModuleName));
            QVERIFY(module.open(QIODevice::WriteOnly));
            module.write(content);
        }
        Printing printers({dir.path()});
        try {
            printers.defaultPrinterName();
            QFAIL("no error");
        } catch (const PrinterError &error) {
            QVERIFY2(error.message.startsWith(
                         "Impossible d'imprimer : le module d'impression de Grabnote"),
                     qPrintable(error.message));
            QVERIFY2(error.message.contains(told), qPrintable(error.message));
        }
        QVERIFY(!printers.loaded());
        // The module found in a later folder serves.
        Printing later({dir.path(), GRABNOTE_PRINTING_DIR});
        later.load();
        QVERIFY(later.loaded());
    }

    void printCommand()
    {
        QTemporaryDir dir;
        QStringList shown;
        setErrorBoxForTests([&shown](const QString &text) { shown.append(text); });
        TForm1 form(dir.path() + "/");
        RecordingDevice *device = nullptr;
        int made = 0;
        form.MakePrinter = [&]() -> std::unique_ptr<PrintDevice> {
            ++made;
            auto made = std::make_unique<RecordingDevice>();
            device = made.get();
            device->height = 100;
            device->failAtPage = 2;
            return made;
        };

        form.Print1Click(); // an empty pane: no job, no message
        QCOMPARE(made, 0);

        form.Memo1->setText("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng");
        form.Print1Click();
        QCOMPARE(made, 1);
        QCOMPARE(shown,
                 QStringList{
                     "\n      L'imprimante ne répond pas.\nAnnulation de l'impression en cours."});

        setErrorBoxForTests({});
    }

    // No default printer at the first print: it is looked for again at the
    // next one, and the one found then serves the rest of the run.
    void defaultPrinterLookedForAgain()
    {
        QTemporaryDir dir;
        QStringList shown;
        setErrorBoxForTests([&shown](const QString &text) { shown.append(text); });
        TForm1 form(dir.path() + "/");
        form.SystemPrinters = std::make_unique<Printing>(QStringList{GRABNOTE_PRINTING_DIR});
        form.Memo1->setText("text");
        QStringList defaults{"", "no-such-printer-here", "another"};
        int asked = 0;
        form.DefaultPrinterName = [&] { return defaults.value(asked++); };
        form.Print1Click();
        form.Print1Click();
        form.Print1Click();
        setErrorBoxForTests({});
        QCOMPARE(shown,
                 (QStringList{"There is no default printer currently selected.",
                              "Printer selected is not valid.", "Printer selected is not valid."}));
        QCOMPARE(asked, 2);
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
