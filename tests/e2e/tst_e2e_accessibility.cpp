// The real program as a screen reader sees it, over the AT-SPI buses
// (at-spi2-core) started here: the pane's text, and a name on every
// control of the window and of its dialogs. Read with
// tests/e2e/atspi_reader.py (pyatspi).

#include "tests/e2e/DesktopDriver.h"

#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace
{

// The reader's answer; empty when it failed.
QString readOverAtSpi(const QStringList &arguments)
{
    return runTool("/usr/bin/python3", QStringList{ATSPI_READER} + arguments);
}

} // namespace

class TestEndToEndAccessibility : public QObject
{
    Q_OBJECT

    QProcess sessionBus;
    QProcess busLauncher;

    // Starts the program as a screen reader finds it; its window's id, or
    // nothing when it did not show.
    static QString startRead(ProgramRun &program)
    {
        program.environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return program.start() ? program.waitForWindow() : QString();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the test through scripts/with-desktop.sh");
        // A session bus of the test's own, and the accessibility bus on it;
        // the launcher leads a process group of its own, with the bus it
        // starts and the registry that bus starts, all ended together.
        sessionBus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(sessionBus.waitForReadyRead(10000));
        const QByteArray address = sessionBus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        busLauncher.setChildProcessModifier([] { ::setsid(); });
        busLauncher.setStandardOutputFile(QProcess::nullDevice());
        busLauncher.setStandardErrorFile(QProcess::nullDevice());
        busLauncher.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
        QVERIFY(busLauncher.waitForStarted());
        QTest::qWait(1000);
    }

    void cleanupTestCase()
    {
        if (busLauncher.state() == QProcess::Running) {
            ::kill(-pid_t(busLauncher.processId()), SIGTERM);
            busLauncher.waitForFinished();
        }
        sessionBus.terminate();
        sessionBus.waitForFinished();
    }

    // After a capture, the pane's text read over AT-SPI ends with it.
    void thePaneIsRead()
    {
        ProgramRun program;
        QVERIFY(!startRead(program).isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("lu par un lecteur d'écran");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")),
                     QByteArray("lu par un lecteur d'\xC3\xA9"
                                "cran"));
        QTRY_VERIFY(readOverAtSpi({"text"}).endsWith(QStringLiteral("lu par un lecteur d'écran")));
        clipboard.copy("et la suite");
        QTRY_VERIFY(readOverAtSpi({"text"}).endsWith(QStringLiteral("écran\n\net la suite")) ||
                    readOverAtSpi({"text"}).endsWith(QStringLiteral("écran\r\n\r\net la suite")));
        QCOMPARE(program.closeWindow(), 0);
    }

    // A screen reader that starts once a 20 MB file is in: the pane is read
    // as it is, its end at the offset the text's length gives, and follows
    // the next copies.
    void thePaneIsReadWhenTheScreenReaderStartsLate()
    {
        ProgramRun program;
        const QString capture = program.file("Grab_All.txt");
        const QByteArray line = "Une ligne lue plus tard, \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\r\n";
        const int lines = (20 << 20) / line.size();
        {
            QFile file(capture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(line.repeated(lines)) > 0);
        }
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow(20000).isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("chargé");
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(capture).endsWith("\r\n\r\ncharg\xC3\xA9"), 30000);

        // What a screen reader does as it starts.
        runTool("dbus-send", {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                              "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                              "string:ScreenReaderEnabled", "variant:boolean:true"});
        // The file's text in UTF-16 units, a line break counting two.
        const qsizetype length = QString::fromUtf8(fileBytes(capture)).size();
        QTRY_COMPARE_WITH_TIMEOUT(readOverAtSpi({"tail", "6"}), QString("%1\nchargé").arg(length),
                                  30000);
        clipboard.copy("et la suite");
        QTRY_COMPARE(readOverAtSpi({"tail", "11"}),
                     QString("%1\net la suite").arg(QString::fromUtf8(fileBytes(capture)).size()));
        QCOMPARE(program.closeWindow(), 0);
    }

    // Every control of the window and of its dialogs has a name.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("open"); // keys in the window, or a tool bar place
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("controls"); // at least
        QTest::newRow("the window") << QString() << " Grabnote" << 20;
        QTest::newRow("find") << "ctrl+f"
                              << "Rechercher" << 3;
        QTest::newRow("about") << "19"
                               << " A propos de Grabnote ..." << 2;
        QTest::newRow("font") << "15"
                              << "Police" << 5;
        QTest::newRow("customisation") << "menu"
                                       << " Personnaliser la barre d'outils" << 2;
    }
    void everyControlIsNamed()
    {
        QFETCH(QString, open);
        QFETCH(QString, title);
        QFETCH(int, controls);
        ProgramRun program;
        const QString window = startRead(program);
        QVERIFY(!window.isEmpty());
        if (!open.isEmpty()) {
            runTool("xdotool", {"windowactivate", "--sync", window});
            bool place = false;
            const int button = open.toInt(&place);
            if (place) {
                clickToolButton(window, button);
            } else if (open == "menu") {
                choosePaneMenuItem(window, 5); // "Personnaliser la barre d'outils"
            } else {
                runTool("xdotool", {"key", open});
            }
            QVERIFY(!program.waitForWindowNamed(title).isEmpty());
        }
        QString report;
        QTRY_VERIFY_WITH_TIMEOUT(
            (report = readOverAtSpi({"unnamed", title})).contains("controls: "), 10000);
        const QStringList lines = report.trimmed().split('\n');
        QVERIFY2(lines.size() == 1, qPrintable(report));
        QVERIFY2(lines.last().section(' ', 1).toInt() >= controls, qPrintable(report));
        if (!open.isEmpty())
            runTool("xdotool", {"key", "Escape"});
        QCOMPARE(program.closeWindow(), 0);
    }

    // In the About box, Tab goes from "OK" to the link, which a screen
    // reader tells as a link.
    void theAboutLinkIsReachedWithTab()
    {
        ProgramRun program;
        const QString window = startRead(program);
        QVERIFY(!window.isEmpty());
        clickToolButton(window, 19);
        QVERIFY(!program.waitForWindowNamed(" A propos de Grabnote ...").isEmpty());
        QTRY_COMPARE(readOverAtSpi({"focused"}).trimmed(), QString("push button: OK"));
        runTool("xdotool", {"key", "Tab"});
        QTRY_COMPARE(readOverAtSpi({"focused"}).trimmed(),
                     QString("link: https://grabnote.example.org/"));
        runTool("xdotool", {"key", "Escape"});
        QCOMPARE(program.closeWindow(), 0);
    }

    // A screen reader hears each capture as it comes, where it lands.
    void capturesAreHeard()
    {
        ProgramRun program;
        QVERIFY(!startRead(program).isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("un");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("un"));

        QProcess listener;
        listener.start("/usr/bin/python3", {ATSPI_READER, "listen", "8"});
        QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), 10000);
        QCOMPARE(listener.readLine().trimmed(), QByteArray("listening"));
        clipboard.copy("deux");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")), QByteArray("un\r\n\r\ndeux"));
        QVERIFY(listener.waitForFinished(15000));
        const QByteArray heard = listener.readAll();
        QVERIFY2(heard.contains("insert 2 \\r\\n\\r\\ndeux"), heard.constData());
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndAccessibility)
#include "tst_e2e_accessibility.moc"
