// The real program prints the pane on the system's default printer: a CUPS
// queue that writes PDF files, read back as text.

#include "DesktopDriver.h"

#include <QDir>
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

    void ctrlPPrintsThePane()
    {
        const QStringList before = printOuts();
        ProgramRun program;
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
        QTRY_VERIFY_WITH_TIMEOUT(runTool("lpstat", {"-o"}).trimmed().isEmpty() &&
                                     !(pdf = printOuts().value(0)).isEmpty() &&
                                     !before.contains(pdf),
                                 60000);
        // Blank lines aside, the pane's lines in their order (the printer
        // may still be finishing the file).
        QTRY_COMPARE_WITH_TIMEOUT(
            printedLines(pdf),
            (QStringList{u"Première ligne"_qs, u"Deuxième ligne"_qs, u"Troisième"_qs}), 10000);
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndPrint)
#include "tst_e2e_print.moc"
