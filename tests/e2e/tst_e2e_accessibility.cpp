// The real program as a screen reader sees it, over the AT-SPI buses
// (at-spi2-core) started here: the pane's text, and a name on every
// control of the window and of its dialogs. Read with
// tests/e2e/atspi_reader.py (pyatspi).

#include "tests/e2e/DesktopDriver.h"

#include <QtTest>

class TestEndToEndAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> atspi;

    // Starts the program as a screen reader finds it (the accessibility bus
    // says so); its window's id, or nothing when it did not show.
    static QString startRead(ProgramRun &program)
    {
        return program.start() ? program.waitForWindow() : QString();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the test through scripts/with-desktop.sh");
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
    }

    void cleanupTestCase() { atspi.reset(); }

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
        // No screen reader yet.
        program.environment.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        QVERIFY(program.start());
        QVERIFY(!program.waitForWindow().isEmpty());
        ClipboardSetter clipboard;
        clipboard.copy("chargé");
        QTRY_VERIFY(fileBytes(capture).endsWith("\r\n\r\ncharg\xC3\xA9"));

        // What a screen reader does as it starts.
        runTool("dbus-send", {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                              "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                              "string:ScreenReaderEnabled", "variant:boolean:true"});
        // The file's text in UTF-16 units, a line break counting two.
        const qsizetype length = QString::fromUtf8(fileBytes(capture)).size();
        QTRY_COMPARE(readOverAtSpi({"tail", "6"}), QString("%1\nchargé").arg(length));
        clipboard.copy("et la suite");
        QTRY_COMPARE(readOverAtSpi({"tail", "11"}),
                     QString("%1\net la suite").arg(QString::fromUtf8(fileBytes(capture)).size()));
        QCOMPARE(program.closeWindow(), 0);
    }

    // Every control of the window and of its dialogs has a name.
    void everyControlIsNamed_data()
    {
        // How the dialog opens: "key:" keys in the window, "button:" the
        // tool bar button of that name, "menu:" the pane menu's item.
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("controls"); // at least
        QTest::newRow("the window") << QString() << " Grabnote" << 20;
        QTest::newRow("find") << "key:ctrl+f"
                              << "Rechercher" << 3;
        QTest::newRow("about") << "button:A propos de Grabnote ..."
                               << " A propos de Grabnote ..." << 2;
        QTest::newRow("font") << "button:Style de la police"
                              << "Police" << 5;
        QTest::newRow("customisation") << "menu:Personnaliser la barre d'outils"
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
            const QString how = open.section(':', 0, 0);
            const QString what = open.section(':', 1);
            if (how == "button")
                QVERIFY(clickToolButton(what));
            else if (how == "menu")
                QVERIFY(choosePaneMenuItem(program, window, what));
            else
                runTool("xdotool", {"key", what});
            QVERIFY(!program.waitForWindowNamed(title).isEmpty());
        }
        QString report;
        QTRY_VERIFY((report = readOverAtSpi({"unnamed", title})).contains("controls: "));
        const QStringList lines = report.trimmed().split('\n');
        QVERIFY2(lines.size() == 1, qPrintable(report));
        QVERIFY2(lines.last().section(' ', 1).toInt() >= controls, qPrintable(report));
        if (!open.isEmpty())
            runTool("xdotool", {"key", "Escape"});
        QCOMPARE(program.closeWindow(), 0);
    }

    // The customisation dialog's list is told by its name, and the pane
    // menu's options tell whether they are on, before and after one is
    // chosen.
    void theListIsNamedAndTheOptionsSayWhetherTheyAreOn()
    {
        ProgramRun program;
        const QString window = startRead(program);
        QVERIFY(!window.isEmpty());
        runTool("xdotool", {"windowactivate", "--sync", window});
        QVERIFY(choosePaneMenuItem(program, window, "Personnaliser la barre d'outils"));
        QTRY_VERIFY(readOverAtSpi({"states", "Boutons affichés"}).startsWith("list: "));
        runTool("xdotool", {"key", "Escape"});
        QTRY_VERIFY(program.windowsNamed(" Personnaliser la barre d'outils").isEmpty());

        // The item as the menu tells it (a screen reader reaches it with
        // the keyboard: an open menu is not among the program's windows).
        const QString wrap = "Retour à la ligne";
        QString menu = openMenu(program, window, 300, 250);
        QVERIFY(!menu.isEmpty());
        const QString before = findMenuItem(wrap).section('\n', 1);
        // A check box: the bridge passes no "checkable" state on, the role
        // says it.
        QVERIFY2(before.startsWith("check box: ") && !before.contains(" checked"),
                 qPrintable(before));
        QVERIFY(closeMenu(program, menu));
        QVERIFY(choosePaneMenuItem(program, window, wrap));
        QVERIFY(!(menu = openMenu(program, window, 300, 250)).isEmpty());
        const QString after = findMenuItem(wrap).section('\n', 1);
        QVERIFY2(after.contains(" checked"), qPrintable(after));
        QVERIFY(closeMenu(program, menu));
        QCOMPARE(program.closeWindow(), 0);
    }

    // In the About box, Tab goes from "OK" to the link, which a screen
    // reader tells as a link.
    void theAboutLinkIsReachedWithTab()
    {
        ProgramRun program;
        const QString window = startRead(program);
        QVERIFY(!window.isEmpty());
        QVERIFY(clickToolButton("A propos de Grabnote ..."));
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
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        clipboard.copy("un");
        QTRY_COMPARE(fileBytes(capture), QByteArray("un"));

        QProcess listener;
        listener.start("/usr/bin/python3", {ATSPI_READER, "listen", "600"});
        QTRY_VERIFY(listener.canReadLine());
        QCOMPARE(listener.readLine().trimmed(), QByteArray("listening"));
        // The program hears of the listener through the registry in its own
        // time, and tells it nothing before: copies until one is heard.
        // Each one heard is told where it lands, as it is.
        QByteArray text = "un";
        QByteArrayList told;
        QByteArray heard;
        for (int n = 2; heard.isEmpty() && n < 100; ++n) {
            const QByteArray copy = "copie " + QByteArray::number(n);
            told += "insert " + QByteArray::number(text.size()) + " \\r\\n\\r\\n" + copy;
            text += "\r\n\r\n" + copy;
            clipboard.copy(copy);
            QTRY_COMPARE(fileBytes(capture), text);
            (void)QTest::qWaitFor([&] { return !(heard += listener.readAll()).isEmpty(); }, 1000);
        }
        QVERIFY2(!heard.isEmpty(), "no capture was heard");
        // The last ones may still be on their way.
        QTRY_VERIFY((heard += listener.readAll()).endsWith('\n'));
        for (const QByteArray &line : heard.trimmed().split('\n'))
            QVERIFY2(told.contains(line), line.constData());
        listener.kill();
        listener.waitForFinished();
        QCOMPARE(program.closeWindow(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndAccessibility)
#include "tst_e2e_accessibility.moc"
