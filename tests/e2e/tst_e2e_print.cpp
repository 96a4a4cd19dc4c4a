// The real program prints the pane on the system's default printer: a CUPS
// queue that writes PDF files, read back as text and as pixels.

#include "tests/e2e/DesktopDriver.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace
{

// Where the PDF printer puts this user's print-outs.
QString printOutFolder()
{
    const passwd *user = getpwuid(getuid());
    return QString::fromLocal8Bit(user ? user->pw_dir : "/root") + "/PDF";
}

QStringList printOuts()
{
    return QDir(printOutFolder()).entryList({"*.pdf"}, QDir::Files, QDir::Time);
}

// The print-out's lines as pdftotext reads them, blank lines left out.
QStringList printedLines(const QString &pdf)
{
    QStringList lines;
    const QString text = runTool("pdftotext", {"-layout", printOutFolder() + "/" + pdf, "-"});
    for (const QString &line : text.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

// The darkest grey (0 black, 255 white) of the print-out's first page.
int darkestInk(const QString &pdf)
{
    QTemporaryDir pages;
    runTool("pdftoppm", {"-gray", "-r", "150", "-f", "1", "-l", "1", "-singlefile",
                         printOutFolder() + "/" + pdf, pages.filePath("page")});
    const QImage page(pages.filePath("page.pgm"));
    if (page.isNull())
        return -1;
    int darkest = 255;
    for (int y = 0; y < page.height(); ++y) {
        const uchar *line = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x)
            darkest = std::min<int>(darkest, line[x]);
    }
    return darkest;
}

// A dark desktop theme as KDE Plasma keeps it (Qt reads it from kdeglobals):
// light text on dark backgrounds.
void useDarkTheme(QProcessEnvironment &environment, const QString &configFolder)
{
    QFile globals(configFolder + "/kdeglobals");
    if (!globals.open(QIODevice::WriteOnly))
        return;
    for (const char *group : {"Window", "View", "Button", "Tooltip"})
        globals.write(QByteArray("[Colors:") + group +
                      "]\nBackgroundNormal=35,38,41\nForegroundNormal=252,252,252\n");
    globals.close();
    environment.insert("QT_QPA_PLATFORMTHEME", "kde");
    environment.insert("KDE_SESSION_VERSION", "5");
    environment.insert("XDG_CONFIG_HOME", configFolder);
}

} // namespace

class TestEndToEndPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
        if (!runTool("lpstat", {"-d"}).contains(": PDF"))
            QFAIL(
                "The PDF printer is not the default printer: run through scripts/with-desktop.sh");
    }

    void ctrlPPrintsThePane_data()
    {
        QTest::addColumn<bool>("darkTheme");
        QTest::newRow("light theme") << false;
        QTest::newRow("dark theme") << true;
    }

    // Black ink on white paper whatever the desktop's colours.
    void ctrlPPrintsThePane()
    {
        QFETCH(bool, darkTheme);
        const QStringList before = printOuts();
        ProgramRun program;
        QTemporaryDir config;
        if (darkTheme)
            useDarkTheme(program.environment, config.path());
        QVERIFY(program.start());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("Premi\xC3\xA8re ligne\nDeuxi\xC3\xA8me ligne");
        QTRY_VERIFY(!fileBytes(program.file("Grab_All.txt")).isEmpty());
        clipboard.copy("Troisi\xC3\xA8me");
        QTRY_VERIFY(fileBytes(program.file("Grab_All.txt")).endsWith("me"));

        runTool("xdotool", {"windowactivate", "--sync", window});
        runTool("xdotool", {"key", "--window", window, "ctrl+p"});

        QString pdf;
        QTRY_VERIFY(runTool("lpstat", {"-o"}).trimmed().isEmpty() &&
                    !(pdf = printOuts().value(0)).isEmpty() && !before.contains(pdf));
        // Blank lines aside, the pane's lines in their order (the printer
        // may still be finishing the file).
        QTRY_COMPARE(printedLines(pdf),
                     (QStringList{u"Première ligne"_qs, u"Deuxième ligne"_qs, u"Troisième"_qs}));
        const int darkest = darkestInk(pdf);
        QVERIFY2(darkest >= 0 && darkest < 64,
                 qPrintable(QStringLiteral("darkest ink: %1").arg(darkest)));
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndPrint)
#include "tst_e2e_print.moc"
