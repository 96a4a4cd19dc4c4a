// Telling another program's changes to the capture file from the
// program's own, by the system's file events.

#include "core/CaptureFileWatch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Opens the file in the given mode and writes every byte; a failed QVERIFY or QCOMPARE here
// returns from this helper only, but the failure is still recorded against the running test.
void write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestCaptureFileWatch : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one way another program can change the file, with the value the signal's
    // argument must carry afterwards: false only when the file is gone.
    void anotherProgramsChangesAreHeard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("exists");
        QTest::newRow("appended to (>>)") << "append" << true;
        QTest::newRow("written over in place") << "overwrite" << true;
        QTest::newRow("replaced by a file renamed over it") << "rename" << true;
        QTest::newRow("removed") << "remove" << false;
        QTest::newRow("removed, then made anew") << "remake" << true;
    }
    void anotherProgramsChangesAreHeard()
    {
        QFETCH(QString, how);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.filePath("Grab_All.txt");
        write(path, "un\r\n\r\ndeux", QIODevice::WriteOnly);
        CaptureFileWatch watch;
        // The file already exists when watching starts, so each row changes a file that is
        // watched, not one that appears later.
        watch.watch(path);
        QSignalSpy changed(&watch, &CaptureFileWatch::changedByAnother);

        if (how == "append") {
            write(path, "\r\n\r\ntrois", QIODevice::Append);
        } else if (how == "overwrite") {
            write(path, "UN", QIODevice::ReadWrite);
        } else if (how == "rename") {
            // A hidden temporary beside the file is renamed over it with the C library call, so
            // the watched path ends up naming a different file rather than one written into.
            write(dir.filePath(".Grab_All.txt.tmp"), "autre", QIODevice::WriteOnly);
            QVERIFY(::rename(QFile::encodeName(dir.filePath(".Grab_All.txt.tmp")).constData(),
                             QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(path));
            if (how == "remake")
                write(path, "nouveau", QIODevice::WriteOnly);
        }
        // The several file events one change can raise must come out as one signal; QTRY_COMPARE
        // keeps the event loop running until the count is reached or its timeout passes.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toBool(), exists);

        // Watched still, whatever became of the file.
        write(path, "\r\n\r\nencore", QIODevice::Append);
        // In the remove row this append makes the file anew, so the second signal says the file
        // exists in every row.
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toBool(), true);
    }

    void theProgramsOwnWritesAreNotHeard()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Grab_All.txt");
        CaptureFileWatch watch;
        watch.watch(path); // no file yet
        QSignalSpy changed(&watch, &CaptureFileWatch::changedByAnother);
        write(path, "un", QIODevice::WriteOnly);
        // Each of the program's own writes is followed by noteOwnWrite, and with it neither write
        // is signalled.
        watch.noteOwnWrite();
        write(path, "\r\n\r\ndeux", QIODevice::Append);
        watch.noteOwnWrite();
        // Waiting five settle periods gives any signal that was going to come time to arrive
        // before the count is checked.
        QTest::qWait(CaptureFileWatch::SettleMs * 5);
        QCOMPARE(changed.count(), 0);
        // Other files of the folder are no change of the capture file.
        write(dir.filePath("Grabnote.ini"), "5000\r\n", QIODevice::WriteOnly);
        QTest::qWait(CaptureFileWatch::SettleMs * 5);
        QCOMPARE(changed.count(), 0);
        // A write not noted as the program's own is heard, once, after the own writes before it
        // were not.
        write(path, "\r\n\r\nd'ailleurs", QIODevice::Append);
        QTRY_COMPARE(changed.count(), 1);
    }

    // A sync tool's conflict copy put beside the file is heard, the file
    // itself untouched; once, and a second copy again.
    void aConflictCopyIsHeard()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Grab_All.txt");
        write(path, "un", QIODevice::WriteOnly);
        CaptureFileWatch watch;
        watch.watch(path);
        QSignalSpy changed(&watch, &CaptureFileWatch::changedByAnother);
        const QString copy = dir.filePath("Grab_All.sync-conflict-20261214-101010-ABCDEFG.txt");
        write(copy, "un\r\n\r\nA1", QIODevice::WriteOnly);
        QTRY_COMPARE(changed.count(), 1);
        // conflictCopies names the copy it found by its full path.
        QCOMPARE(watch.conflictCopies(), QStringList{copy});
        // After the settle time the same copy has raised no second signal.
        QTest::qWait(CaptureFileWatch::SettleMs * 5);
        QCOMPARE(changed.count(), 1);
        write(dir.filePath("Grab_All.sync-conflict-20261214-101011-ABCDEFG.txt"), "A2",
              QIODevice::WriteOnly);
        QTRY_COMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCaptureFileWatch)
#include "tst_capturefilewatch.moc"
