// The tray icon on GNOME Shell with its AppIndicator extension (GNOME's
// usual desktop on Debian): the icon registers, the window minimises into
// it and comes back, a window given back when the extension goes comes back
// minimised, and the icon's menu quits. Run through
// scripts/with-wayland.sh gnome-shell.

#include "tests/e2e/DesktopDriver.h"

#include <QRegularExpression>
#include <QtTest>

namespace
{

const QString Extension = QStringLiteral("ubuntu-appindicators@ubuntu.com");

// The item registered with the shell's watcher ("bus name@path"), split in
// two; empty while there is none.
QStringList registeredItem()
{
    const QString answer =
        busProperty("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                    "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
    const QRegularExpressionMatch item = QRegularExpression("'([^'@]+)@(/[^']*)'").match(answer);
    return item.hasMatch() ? QStringList{item.captured(1), item.captured(2)} : QStringList();
}

void switchExtension(bool on)
{
    busCall("org.gnome.Shell", "/org/gnome/Shell",
            on ? "org.gnome.Shell.Extensions.EnableExtension"
               : "org.gnome.Shell.Extensions.DisableExtension",
            {Extension});
}

QString windowProperty(const QString &window, const QString &name)
{
    return runTool("xprop", {"-id", window, name});
}

// The window's ICCCM state: "Normal", "Iconic", or "Withdrawn" once hidden
// (the state set so, or taken away).
QString wmState(const QString &window)
{
    const QString state =
        windowProperty(window, "WM_STATE").section("window state: ", 1).section('\n', 0, 0);
    return state.isEmpty() ? QString("Withdrawn") : state.trimmed();
}

// Chooses an item of the icon's menu by its label, as the shell does when
// it is clicked.
bool chooseFromTheMenu(const QStringList &item, const QString &label)
{
    const QString menu =
        busProperty(item[0], item[1], "org.kde.StatusNotifierItem", "Menu").section('\'', 1, 1);
    const QString layout =
        busCall(item[0], menu, "com.canonical.dbusmenu.GetLayout", {"0", "int32 -1", "@as []"});
    const QRegularExpressionMatch entry =
        QRegularExpression("\\((\\d+), \\{[^}]*'label': <'" + QRegularExpression::escape(label) +
                           "'>")
            .match(layout);
    return entry.hasMatch() && busCall(item[0], menu, "com.canonical.dbusmenu.Event",
                                       {entry.captured(1), "clicked", "<0>", "0"}) == "()";
}

} // namespace

class TestEndToEndGnomeShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QProcessEnvironment::systemEnvironment().contains("DBUS_SYSTEM_BUS_ADDRESS"))
            QFAIL("No GNOME Shell: run the test through scripts/with-wayland.sh gnome-shell");
    }

    void theWindowLivesInTheIcon()
    {
        ProgramRun program;
        QVERIFY(program.start());
        QStringList item;
        QTRY_VERIFY(!(item = registeredItem()).isEmpty());
        const QString window = program.waitForWindow();
        QVERIFY(!window.isEmpty());

        // Shown, the window can be minimised, and is listed where the shell
        // lists windows (the overview, Alt+Tab).
        QTRY_VERIFY(
            windowProperty(window, "_NET_WM_ALLOWED_ACTIONS").contains("_NET_WM_ACTION_MINIMIZE"));
        QVERIFY(!windowProperty(window, "_NET_WM_STATE").contains("SKIP_TASKBAR"));

        // Minimised, it goes into the icon; the icon's activation brings it
        // back.
        runTool("xdotool", {"windowminimize", window});
        QTRY_COMPARE(wmState(window), QString("Withdrawn"));
        QCOMPARE(busCall(item[0], item[1], "org.kde.StatusNotifierItem.Activate", {"0", "0"}),
                 QString("()"));
        QTRY_COMPARE(wmState(window), QString("Normal"));

        // Hidden again, then the extension goes: the window comes back to
        // the shell's lists, minimised (not raised over the user's work).
        runTool("xdotool", {"windowminimize", window});
        QTRY_COMPARE(wmState(window), QString("Withdrawn"));
        switchExtension(false);
        QTRY_COMPARE(wmState(window), QString("Iconic"));
        QTest::qWait(500);
        QCOMPARE(wmState(window), QString("Iconic"));

        // The extension back: the icon registers again and takes the
        // minimised window; its menu quits.
        switchExtension(true);
        QTRY_VERIFY(!(item = registeredItem()).isEmpty());
        QTRY_COMPARE(wmState(window), QString("Withdrawn"));
        QVERIFY(chooseFromTheMenu(item, "Quitter"));
        QCOMPARE(program.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndGnomeShell)
#include "tst_e2e_gnomeshell.moc"
