// The clipboard monitor component, on its own.

#include "components/hkClipboardMonitor/ClipboardSource.h"
#include "components/hkClipboardMonitor/hkClipboardMonitor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

namespace
{

// Another source of changes, as on a Wayland session.
class FakeSource final : public ClipboardSource
{
public:
    bool listening = true;
    void change() { noteChange(listening); }
    QStringList formats() const override { return {}; }
    void read(const QString &, ReadDone done) override { done(std::nullopt); }
    void setListening(bool value) override { listening = value; }
};

} // namespace

// Each test records the sender of every OnChange call in senders, and init empties that list
// before each test, so the counts and lists compared below come from one test alone.
class TestClipboardMonitor : public QObject
{
    Q_OBJECT

    QList<QObject *> senders;

    void watch(ThkClipboardMonitor &monitor)
    {
        // Installing the handler replaces any earlier OnChange; the lambda captures this, so the
        // reports land in the test object's list.
        monitor.OnChange = [this](QObject *sender) { senders.append(sender); };
    }

private slots:
    void init() { senders.clear(); }

    void onceForEachChange()
    {
        // The clipboard already holds text before the monitor exists, so a report here would mean
        // the monitor treated its starting content as a change.
        QGuiApplication::clipboard()->setText("already there");
        ThkClipboardMonitor monitor;
        watch(monitor);
        QVERIFY(monitor.Enabled());
        QCOMPARE(senders.size(), 0); // what was there at start is not reported

        QGuiApplication::clipboard()->setText("one");
        QGuiApplication::clipboard()->setText("two");
        // Two writes must give exactly two reports, each naming the monitor itself as sender.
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
        // If a repeated true subscribed again, the single write below would be reported twice and
        // the count would be 2.
        monitor.setEnabled(true); // the same value twice joins once
        QGuiApplication::clipboard()->setText("heard");
        QCOMPARE(senders.size(), 1);

        // QObject::setProperty returns true only for a declared property, so this checks that
        // Enabled is exposed as one and that writing it stops the reports as setEnabled does.
        QVERIFY(monitor.setProperty("Enabled", false));
        QCOMPARE(monitor.property("Enabled").toBool(), false);
        QGuiApplication::clipboard()->setText("unheard again");
        QCOMPARE(senders.size(), 1);
    }

    void anotherSourceOfChanges()
    {
        // The source is made with new and given to the monitor; the QPointer turns null once
        // something deletes it.
        auto *source = new FakeSource;
        QPointer<FakeSource> watched(source);
        {
            ThkClipboardMonitor monitor(nullptr, source);
            watch(monitor);
            QCOMPARE(monitor.Source(), source);
            source->change();
            QCOMPARE(senders, (QList<QObject *>{&monitor}));

            monitor.setEnabled(false);
            // Disabling the monitor reaches the source through setListening(false).
            QVERIFY(!source->listening);
            source->change();
            QCOMPARE(senders.size(), 1);
            // Both changes raised the generation to 2, although only the first was reported.
            QCOMPARE(source->generation(), quint64(2)); // counted, not reported
            monitor.setEnabled(true);
            QVERIFY(source->listening);
        }
        // The monitor's scope has ended and the source is gone with it.
        QVERIFY(watched.isNull()); // the monitor took the source over
    }

    void withoutHandlerNothingIsRaised()
    {
        ThkClipboardMonitor monitor;
        // A change made before any handler is set is not reported later, once one is set.
        QGuiApplication::clipboard()->setText("nobody listens");
        watch(monitor);
        QGuiApplication::clipboard()->setText("now heard");
        QCOMPARE(senders.size(), 1);
    }
};

QTEST_MAIN(TestClipboardMonitor)
#include "tst_clipboardmonitor.moc"
