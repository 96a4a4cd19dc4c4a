// The tray icon where desktops show it through StatusNotifierItem (D-Bus):
// under sway, with waybar's tray as the host, on a session bus of the
// test's own. Run through scripts/with-wayland.sh sway.

#include "tests/e2e/DesktopDriver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace
{

// Where waybar's tray, alone on a bar 30 pixels high at the top, draws the
// first icon; and where its menu of Grabnote's items puts "Quitter", the
// last one (the menu opens down from the click).
const QPoint IconPlace(20, 15);
const QPoint QuitterBelowTheIcon(50, 113);

void swayClick(QPoint at, const QString &button)
{
    runTool("swaymsg",
            {"seat", "-", "cursor", "set", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(200);
    runTool("swaymsg", {"seat", "-", "cursor", "press", button});
    runTool("swaymsg", {"seat", "-", "cursor", "release", button});
}

// "Quitter" chosen in the icon's menu that the host draws, however long the
// host takes to draw the icon and its menu: a click where "Quitter" is
// before the menu shows lands in the pane (Grabnote's window fills the
// screen below the bar), and the icon is clicked again. Whether the program
// ended.
bool quitFromTheHostsMenu(ProgramRun &program)
{
    for (QDeadlineTimer deadline(Patience); !deadline.hasExpired();) {
        swayClick(IconPlace, "button3");
        for (int click = 0; click < 3; ++click) {
            swayClick(IconPlace + QuitterBelowTheIcon, "button1");
            if (program.waitForExit(1000) == 0)
                return true;
        }
    }
    return false;
}

// The bus names of the items registered with the watcher.
QStringList registeredItems()
{
    const QString answer =
        busProperty("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                    "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
    QStringList names;
    for (const auto &match : QRegularExpression("'([^'/]+)/").globalMatch(answer))
        names.append(match.captured(1));
    return names;
}

QString itemProperty(const QString &item, const QString &name)
{
    return busProperty(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
}

} // namespace

class TestEndToEndStatusNotifier : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess bus;
    std::unique_ptr<QProcess> bar;

    // waybar, its tray the host (and the watcher) of the test's bus.
    void startBar()
    {
        bar = std::make_unique<QProcess>();
        bar->setStandardOutputFile(folder.filePath("waybar.log"), QIODevice::Append);
        bar->setStandardErrorFile(folder.filePath("waybar.log"), QIODevice::Append);
        startAsTestUser(*bar);
        bar->start("waybar", {"-c", folder.filePath("waybar.json")});
        QVERIFY(bar->waitForStarted(Patience));
        QTRY_VERIFY(busProperty("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered")
                        .contains("true"));
    }

    void endBar()
    {
        bar->terminate();
        QVERIFY(bar->waitForFinished(Patience));
        bar.reset();
    }

    // Grabnote started, its icon registered; the item's bus name.
    QString startWithIcon(ProgramRun &program)
    {
        if (!program.start())
            return {};
        for (QDeadlineTimer deadline(Patience); !deadline.hasExpired(); QThread::msleep(100)) {
            if (const QStringList items = registeredItems(); items.size() == 1)
                return items.first();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("SWAYSOCK"))
            QFAIL("No sway: run the test through scripts/with-wayland.sh sway");
        giveToTestUser(folder.path());
        // A session bus of the test's own, for waybar and the program.
        startAsTestUser(bus);
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus.waitForStarted(Patience));
        QTRY_VERIFY(bus.canReadLine());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
        QFile config(folder.filePath("waybar.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"layer": "top", "position": "top", "height": 30,)"
                     R"( "modules-left": ["tray"], "tray": {"icon-size": 20, "spacing": 4}})");
        config.close();
        giveToTestUser(folder.path());
        startBar();
    }

    void cleanupTestCase()
    {
        if (bar)
            endBar();
        bus.terminate();
        bus.waitForFinished(5000);
    }

    void theIconAppearsAndAClickShowsTheWindow()
    {
        ProgramRun program;
        // "Démarrer minimisé": hidden in the notification area.
        QFile settings(program.file("Grabnote.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("188\r\n184\r\n648\r\n400\r\n\r\n1\r\n0\r\n0\r\n0\r\n\r\n0\r\n0\r\n1\r\n");
        settings.close();
        const QString item = startWithIcon(program);
        QVERIFY(!item.isEmpty());
        QCOMPARE(itemProperty(item, "Id"), QString("(<'Grabnote'>,)"));
        QVERIFY2(itemProperty(item, "ToolTip").contains("'Grabnote'"),
                 qPrintable(itemProperty(item, "ToolTip")));
        QTest::qWait(1000);
        QVERIFY(program.windowsNamed(" Grabnote").isEmpty());

        swayClick(IconPlace, "button1");
        QVERIFY(!program.waitForWindow().isEmpty());
        QCOMPARE(program.terminate(), 0);
    }

    void quitFromTheMenuTheHostShows()
    {
        // The host draws the icon's menu from its description on D-Bus.
        ProgramRun program;
        QVERIFY(!startWithIcon(program).isEmpty());
        QVERIFY(!program.waitForWindow().isEmpty());
        QVERIFY(quitFromTheHostsMenu(program));
    }

    void aHostThatAsksForTheMenuIsAnsweredAtOnce()
    {
        // Hosts draw the menu from its description, but one may still ask
        // the program to open it: the call is answered at once, the menu
        // opening (if at all) after it.
        ProgramRun program;
        const QString item = startWithIcon(program);
        QVERIFY(!item.isEmpty());
        QVERIFY(!program.waitForWindow().isEmpty());
        QCOMPARE(busCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.ContextMenu",
                         {"20", "15"}, 3),
                 QString("()"));
        QTest::qWait(500);
        runTool("xdotool", {"key", "Escape"});
        QCOMPARE(busCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                         {"20", "15"}, 3),
                 QString("()"));
        QCOMPARE(program.terminate(), 0);
    }

    void captureOffChangesTheIcon()
    {
        ProgramRun program;
        const QString item = startWithIcon(program);
        QVERIFY(!item.isEmpty());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());
        const QString on = itemProperty(item, "IconPixmap");
        QVERIFY(on.contains("byte"));

        swayFocus(" Grabnote");
        QTRY_COMPARE(swayFocused(), QString(" Grabnote"));
        runTool("xdotool", {"key", "ctrl+d"});
        QTRY_VERIFY(itemProperty(item, "IconPixmap") != on);
        QVERIFY(itemProperty(item, "IconPixmap").contains("byte"));
        runTool("xdotool", {"key", "ctrl+d"});
        QTRY_COMPARE(itemProperty(item, "IconPixmap"), on);
        QCOMPARE(program.terminate(), 0);
    }

    void aHostThatRestartsShowsTheIconAgain()
    {
        ProgramRun program;
        const QString item = startWithIcon(program);
        QVERIFY(!item.isEmpty());
        endBar();
        startBar();
        QTRY_COMPARE(registeredItems(), QStringList{item});
        // And it still answers there.
        QVERIFY(quitFromTheHostsMenu(program));
    }
};

QTEST_GUILESS_MAIN(TestEndToEndStatusNotifier)
#include "tst_e2e_statusnotifier.moc"
