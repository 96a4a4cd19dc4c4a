// The clipboard monitor component, on its own.

#include "hkClipboardMonitor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

class TestClipboardMonitor : public QObject
{
    Q_OBJECT

    QList<QObject *> senders;

    void watch(ThkClipboardMonitor &monitor)
    {
        // Records the sender of each notification, so tests check both how many changes were
        // reported and by whom.
        monitor.OnChange = [this](QObject *sender) { senders.append(sender); };
    }

private slots:
    void init() { senders.clear(); }

    void onceForEachChange()
    {
        QGuiApplication::clipboard()->setText("already there");
        ThkClipboardMonitor monitor;
        watch(monitor);
        QVERIFY(monitor.Enabled());
        // Text put on the clipboard before the monitor existed raises nothing.
        QCOMPARE(senders.size(), 0); // what was there at start is not reported

        QGuiApplication::clipboard()->setText("one");
        QGuiApplication::clipboard()->setText("two");
        // Two changes give two calls, each naming the monitor as sender.
        QCOMPARE(senders, (QList<QObject *>{&monitor, &monitor}));
    }

    void enabledLeavesAndRejoins()
    {
        ThkClipboardMonitor monitor;
        watch(monitor);
        monitor.setEnabled(false);
        QGuiApplication::clipboard()->setText("unheard");
        QCOMPARE(senders.size(), 0);

        monitor.setEnabled(true);
        monitor.setEnabled(true); // the same value twice joins once
        QGuiApplication::clipboard()->setText("heard");
        // A second join would report this one change twice.
        QCOMPARE(senders.size(), 1);

        // setProperty returns true only for a declared property. So this checks that Enabled is a
        // real Qt property and that writing it stops the reports.
        QVERIFY(monitor.setProperty("Enabled", false));
        QCOMPARE(monitor.property("Enabled").toBool(), false);
        QGuiApplication::clipboard()->setText("unheard again");
        QCOMPARE(senders.size(), 1);
    }

    void withoutHandlerNothingIsRaised()
    {
        ThkClipboardMonitor monitor;
        QGuiApplication::clipboard()->setText("nobody listens");
        // The change made while no handler was set is not kept and raised later. Only the next
        // change is counted.
        watch(monitor);
        QGuiApplication::clipboard()->setText("now heard");
        QCOMPARE(senders.size(), 1);
    }
};

// QTEST_MAIN builds a GUI application, which the clipboard needs.
QTEST_MAIN(TestClipboardMonitor)
#include "tst_clipboardmonitor.moc"
