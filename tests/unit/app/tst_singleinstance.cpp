// One program per folder of files: a second start on the same folder finds
// the first and asks it to come to the front.

#include "app/SingleInstance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void aSecondStartFindsTheFirst()
    {
        QTemporaryDir folder, other;
        auto first = std::make_unique<SingleInstance>(folder.path());
        QVERIFY(!first->activateRunning()); // nobody there yet
        QVERIFY(first->listen());
        QSignalSpy asked(first.get(), &SingleInstance::activationRequested);

        SingleInstance second(folder.path() + "/."); // the same folder, otherwise named
        QVERIFY(second.activateRunning());
        QTRY_COMPARE(asked.size(), 1);

        SingleInstance elsewhere(other.path());
        QVERIFY(!elsewhere.activateRunning());
        QCOMPARE(asked.size(), 1);

        // Once the first has ended, the next start is the one that runs.
        first.reset();
        SingleInstance next(folder.path());
        QVERIFY(!next.activateRunning());
        QVERIFY(next.listen());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
