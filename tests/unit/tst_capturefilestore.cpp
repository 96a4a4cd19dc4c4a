// The capture file kept in step with the pane: appends, whole rewrites,
// files that must not be written over.

#include "CaptureFileStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using AutoSaved = CaptureFileStore::AutoSaved;

namespace
{

// Returns the file's inode number, so a test can tell an append in place (same inode) from a whole
// new file put at the path (new inode). A failed stat leaves the zeroed struct, which gives 0.
ino_t inodeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// The pane's whole text, counting how often the store asks for it.
struct Pane {
    QString text;
    // Goes up once for each call of the source, so a test can prove the store wrote without
    // fetching the whole pane text.
    int asked = 0;
    // The returned function holds this pane by pointer, so the pane must outlive every autoSave
    // call that is given it. Each call returns the text as it is at that moment.
    CaptureFileStore::TextSource source()
    {
        return [this] {
            ++asked;
            return text;
        };
    }
};

} // namespace

class TestCaptureFileStore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private slots:
    void init()
    {
        // Every slot shares one temporary folder. Removing the file first means each test starts
        // with no capture file unless it writes one.
        path = dir.filePath("Grab_All.txt");
        QFile::remove(path);
    }

    void capturesAreAppended()
    {
        CaptureFileStore store;
        Pane pane;
        QCOMPARE(store.load(path).status, LoadedText::Missing);
        // Taken right after load, and compared at the end with the inode after two appends. So
        // loading a missing path must already create the file.
        const ino_t created = inodeOf(path);

        pane.text = "first";
        store.noteAppended("first");
        QVERIFY(store.hasUnsavedText());
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);
        pane.text += u"\r\n\r\nsecond é"_qs;
        store.noteAppended(u"\r\n\r\nsecond é"_qs);
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);

        QCOMPARE(fileBytes(path), QByteArray("first\r\n\r\nsecond \xC3\xA9"));
        QCOMPARE(pane.asked, 0); // the whole text was never needed
        QCOMPARE(inodeOf(path), created);
        QVERIFY(!store.hasUnsavedText());
    }

    void capturesAtTheStartNeverAskForThePane()
    {
        writeBytes(path, "old\r\n");
        CaptureFileStore store;
        Pane pane{store.load(path).text};
        const ino_t before = inodeOf(path);
        pane.text = u"second\r\n\r\nfirst\r\n\r\nold\r\n"_qs;
        // A capture at the start cannot be appended, so the file is rewritten. The store builds
        // that rewrite from what it was told, not from the pane.
        store.noteInsertedAtStart("first\r\n\r\n");
        store.noteInsertedAtStart("second\r\n\r\n");
        pane.text += "end";
        store.noteAppended("end");
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);
        QCOMPARE(pane.asked, 0);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
        QVERIFY(inodeOf(path) != before); // a whole new file, as any rewrite
        QVERIFY(!store.hasUnsavedText());
    }

    void nothingNewWritesNothing()
    {
        writeBytes(path, "kept\r\n");
        CaptureFileStore store;
        QCOMPARE(store.load(path).text, QString("kept\r\n"));
        // Another program reading the file would see no change at all.
        const QDateTime before = QFileInfo(path).lastModified();
        // Waits so that any write would leave a later modification time than the one kept above.
        QTest::qWait(20);
        Pane pane{"kept\r\n"};
        // With nothing noted since load, autoSave reports Saved and leaves the file untouched.
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);
        QCOMPARE(pane.asked, 0);
        QCOMPARE(QFileInfo(path).lastModified(), before);
    }

    void rewrittenWholeWhenNotInStep_data()
    {
        QTest::addColumn<QByteArray>("onDisk"); // the file at start
        QTest::addColumn<QString>("why");
        // Only this row puts the store out of step through an edit. The others do it through the
        // file's own form: LF ends, a byte that is not UTF-8, or a UTF-8 byte order mark.
        QTest::newRow("pane edited") << QByteArray("old") << "edit";
        QTest::newRow("LF line ends") << QByteArray("old\nline") << "";
        QTest::newRow("earlier 8-bit file") << QByteArray("caf\xE9") << "";
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFold") << "";
    }
    void rewrittenWholeWhenNotInStep()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(QString, why);
        writeBytes(path, onDisk);
        CaptureFileStore store;
        Pane pane{store.load(path).text};
        const ino_t before = inodeOf(path);

        if (why == "edit")
            store.noteEdited();
        pane.text += "\r\n\r\nnew";
        store.noteAppended("\r\n\r\nnew");
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);

        QCOMPARE(pane.asked, 1);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
        QVERIFY(inodeOf(path) != before); // replaced whole, never written in place

        // In step again: the next capture is appended.
        pane.text += "x";
        store.noteAppended("x");
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);
        // Still one: once rewritten, the store is in step, and the next capture is appended
        // without asking the pane.
        QCOMPARE(pane.asked, 1);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
    }

    void changedByAnotherProgramIsNeverWrittenOver()
    {
        writeBytes(path, "old");
        CaptureFileStore store;
        Pane pane{store.load(path).text};
        writeBytes(path, "written by another program");
        pane.text += "\r\n\r\nnew";
        store.noteAppended("\r\n\r\nnew");
        // The file changed after load, so the store refuses to write. It holds itself, and the
        // capture stays unsaved.
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::ChangedOnDisk);
        QCOMPARE(fileBytes(path), QByteArray("written by another program"));
        QVERIFY(store.isHeld());
        QVERIFY(store.hasUnsavedText());
        // While held, later auto-saves fail at once and still never fetch the pane.
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Failed);
        QCOMPARE(pane.asked, 0);

        // "Enregistrer" is the user's choice: it writes.
        QVERIFY(store.saveAs(path, pane.text));
        QCOMPARE(fileBytes(path), QByteArray("old\r\n\r\nnew"));
        QVERIFY(!store.isHeld());
    }

    void removedByAnotherProgramIsWrittenAgain()
    {
        writeBytes(path, "old");
        CaptureFileStore store;
        Pane pane{store.load(path).text};
        // A file removed by another program does not stop the store. The next auto-save writes the
        // loaded text plus the capture anew.
        QFile::remove(path);
        pane.text += "x";
        store.noteAppended("x");
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);
        QCOMPARE(fileBytes(path), QByteArray("oldx"));
    }

    void unreadableFileIsNeverWrittenOver()
    {
        // A folder at the capture path makes load report Unreadable and leaves the store held from
        // the start.
        QVERIFY(QDir(dir.path()).mkdir("Grab_All.txt"));
        CaptureFileStore store;
        QCOMPARE(store.load(path).status, LoadedText::Unreadable);
        QVERIFY(store.isHeld());
        Pane pane{"captured"};
        store.noteAppended("captured");
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Failed);
        QCOMPARE(pane.asked, 0);
        QVERIFY(store.hasUnsavedText());
        QVERIFY(QFileInfo(path).isDir());
        // Removed here because init's QFile::remove would not delete a folder, and the next test
        // needs the path free.
        QVERIFY(QDir(dir.path()).rmdir("Grab_All.txt"));
    }

    void saveAsAnotherFile()
    {
        CaptureFileStore store;
        store.load(path);
        const QString other = dir.filePath("elsewhere");
        QVERIFY(store.saveAs(other, "all of it"));
        QCOMPARE(store.path(), other);
        QCOMPARE(fileBytes(other), QByteArray("all of it"));
        // The new file gets no read permission for others.
        QVERIFY(!(QFile::permissions(other) & QFileDevice::ReadOther));

        // Later captures go to the new file, appended.
        store.noteAppended(" and more");
        Pane pane{"all of it and more"};
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);
        QCOMPARE(pane.asked, 0);
        QCOMPARE(fileBytes(other), QByteArray("all of it and more"));
        QFile::remove(other);
    }

    // A file that cannot be written does not become the capture file: the
    // text still goes to the old one.
    void failedSaveIsReported()
    {
        CaptureFileStore store;
        store.load(path);
        // Puts the store out of step, so the later auto-save must rewrite from the pane.
        store.noteEdited(); // the pane holds text the file does not
        QString reason;
        QVERIFY(!store.saveAs(dir.filePath("missing/folder.txt"), "text", &reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(store.hasUnsavedText());
        Pane pane{"text"};
        // The failed saveAs left the store on the old path, which now receives the whole pane
        // text.
        QCOMPARE(store.autoSave(pane.source()), AutoSaved::Saved);
        QCOMPARE(fileBytes(path), QByteArray("text"));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing/folder.txt")));
    }
};

QTEST_GUILESS_MAIN(TestCaptureFileStore)
#include "tst_capturefilestore.moc"
