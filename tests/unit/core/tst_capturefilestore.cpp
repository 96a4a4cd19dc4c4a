// The capture file kept in step with the pane: appends, whole rewrites,
// files that must not be written over.

#include "core/CaptureFileStore.h"
#include "tests/unit/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using AutoSaved = CaptureFileStore::AutoSaved;
using Followed = CaptureFileStore::Followed;

// The address sanitizer reserves more address space than a limit allows.
#if defined(__SANITIZE_ADDRESS__)
#define GRABNOTE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRABNOTE_ASAN 1
#endif
#endif

namespace
{

ino_t inodeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// Runs step as a user who may write the files of folder but not the folder
// itself. Root may write everywhere: as root, step runs in a child process
// that has become the unprivileged user "nobody", who is given the folder and
// its files. Returns what step returned.
bool withoutFolderRights(const QString &folder, const std::function<bool()> &step)
{
    const QByteArray name = QFile::encodeName(folder);
    if (geteuid() != 0) {
        ::chmod(name.constData(), 0555);
        const bool done = step();
        ::chmod(name.constData(), 0755);
        return done;
    }
    constexpr uid_t nobody = 65534;
    QDir dir(folder);
    for (const QString &file : dir.entryList(QDir::Files)) {
        const QByteArray filePath = QFile::encodeName(dir.filePath(file));
        if (::chown(filePath.constData(), nobody, nobody) != 0)
            return false;
    }
    // The folders above are root's: nobody may go through them.
    for (QDir up = dir; up.cdUp() && up.path() != QDir::tempPath();)
        ::chmod(QFile::encodeName(up.path()).constData(), 0711);
    if (::chown(name.constData(), nobody, nobody) != 0 || ::chmod(name.constData(), 0555) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        const bool done = setgid(nobody) == 0 && setuid(nobody) == 0 && step();
        _exit(done ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ::chmod(name.constData(), 0755);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The pane's text, counting how often the store reads it.
struct Pane : PaneText {
    explicit Pane(QString text = {}) : text(std::move(text)) {}
    QString text;
    mutable int asked = 0;
    qsizetype byteLength() const override { return text.toUtf8().size(); }
    void appendBytes(qsizetype from, qsizetype to, QByteArray &into) const override
    {
        ++asked;
        into += text.toUtf8().mid(from, to - from);
    }
    void replaceAside(qsizetype from, qsizetype to, const QByteArray &bytes) override
    {
        text = QString::fromUtf8(text.toUtf8().replace(from, to - from, bytes));
    }
};

// The file read whole into the store, as the program reads it in pieces.
LoadedText load(CaptureFileStore &store, const QString &path)
{
    store.beginLoad(path);
    LoadedText file = readTextFile(path);
    store.endLoad(file.status, file.asWritten);
    return file;
}

// Every rewrite made away from the caller's thread, the pane copied four
// bytes per turn of the event loop, until the guard returned goes.
auto everyRewriteInBackground()
{
    const qsizetype background = std::exchange(CaptureFileStore::BackgroundBytes, 0);
    const qsizetype step = std::exchange(CaptureFileStore::CopyStepBytes, 4);
    return qScopeGuard([=] {
        CaptureFileStore::BackgroundBytes = background;
        CaptureFileStore::CopyStepBytes = step;
    });
}

} // namespace

class TestCaptureFileStore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private slots:
    void init()
    {
        path = dir.filePath("Grab_All.txt");
        QFile::remove(path);
    }

    void capturesAreAppended()
    {
        CaptureFileStore store;
        Pane pane;
        QCOMPARE(load(store, path).status, LoadedText::Missing);
        const ino_t created = inodeOf(path);

        pane.text = "first";
        store.noteAppended("first");
        QVERIFY(store.hasUnsavedText());
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        pane.text += u"\r\n\r\nsecond é"_qs;
        store.noteAppended(u"\r\n\r\nsecond é"_qs.toUtf8());
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);

        QCOMPARE(fileBytes(path), QByteArray("first\r\n\r\nsecond \xC3\xA9"));
        QCOMPARE(pane.asked, 0); // the whole text was never needed
        QCOMPARE(inodeOf(path), created);
        QVERIFY(!store.hasUnsavedText());
    }

    void capturesAtTheStartNeverAskForThePane()
    {
        writeBytes(path, "old\r\n");
        CaptureFileStore store;
        Pane pane{load(store, path).text};
        const ino_t before = inodeOf(path);
        pane.text = u"second\r\n\r\nfirst\r\n\r\nold\r\n"_qs;
        store.noteInsertedAtStart("first\r\n\r\n");
        store.noteInsertedAtStart("second\r\n\r\n");
        pane.text += "end";
        store.noteAppended("end");
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(pane.asked, 0);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
        QVERIFY(inodeOf(path) != before); // a whole new file, as any rewrite
        QVERIFY(!store.hasUnsavedText());
    }

    void nothingNewWritesNothing()
    {
        writeBytes(path, "kept\r\n");
        CaptureFileStore store;
        QCOMPARE(load(store, path).text, QString("kept\r\n"));
        // Another program reading the file would see no change at all.
        const QDateTime before = QFileInfo(path).lastModified();
        QTest::qWait(20);
        Pane pane{"kept\r\n"};
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(pane.asked, 0);
        QCOMPARE(QFileInfo(path).lastModified(), before);
    }

    void rewrittenWholeWhenNotInStep_data()
    {
        QTest::addColumn<QByteArray>("onDisk"); // the file at start
        QTest::addColumn<QString>("why");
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
        Pane pane{load(store, path).text};
        const ino_t before = inodeOf(path);

        if (why == "edit")
            store.noteEdited(pane);
        pane.asked = 0;
        pane.text += "\r\n\r\nnew";
        store.noteAppended("\r\n\r\nnew");
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);

        QCOMPARE(pane.asked, 1);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
        QVERIFY(inodeOf(path) != before); // replaced whole, never written in place

        // In step again: the next capture is appended.
        pane.text += "x";
        store.noteAppended("x");
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(pane.asked, 1);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
    }

    // Another program's change is never written over: a save finds it
    // first, follow() takes it into the pane beside the captures not yet
    // written, and the next save writes what the file lacks.
    void anotherProgramsChangeIsFollowed_data()
    {
        QTest::addColumn<QByteArray>("other"); // the file as the other program leaves it
        QTest::addColumn<bool>("edited");      // the pane edited meanwhile ("un" to "UN")
        QTest::addColumn<QString>("pane");     // the pane once followed and saved
        QTest::addColumn<int>("followed");
        QTest::addColumn<bool>("appended"); // the save appended to the file, not rewrote it
        const QByteArray un = "un\r\n\r\ndeux";
        using F = Followed;
        QTest::newRow("appended to")
            << un + "\r\n\r\nautre" << false
            << QString("un\r\n\r\ndeux\r\n\r\nautre\r\n\r\ncapture") << int(F::Updated) << true;
        QTest::newRow("inserted at the start")
            << "autre\r\n\r\n" + un << false
            << QString("autre\r\n\r\nun\r\n\r\ndeux\r\n\r\ncapture") << int(F::Updated) << true;
        QTest::newRow("appended to by a script, LF")
            << un + "\nscript\n"
            << false << QString("un\r\n\r\ndeux\r\nscript\r\n\r\n\r\ncapture") << int(F::Updated)
            << false;
        QTest::newRow("a line deleted in an editor")
            << QByteArray("deux") << false << QString("deux\r\n\r\ncapture") << int(F::Updated)
            << true;
        QTest::newRow("appended to, the pane edited")
            << un + "\r\n\r\nautre" << true << QString("UN\r\n\r\ndeux\r\n\r\ncapture\r\n\r\nautre")
            << int(F::Updated) << false;
        QTest::newRow("the same line changed on both sides")
            << QByteArray("un changé\r\n\r\ndeux") << true
            << QString("UN\r\nun changé\r\n\r\ndeux\r\n\r\ncapture") << int(F::BothKept) << false;
    }
    void anotherProgramsChangeIsFollowed()
    {
        QFETCH(QByteArray, other);
        QFETCH(bool, edited);
        QFETCH(QString, pane);
        QFETCH(int, followed);
        QFETCH(bool, appended);
        writeBytes(path, "un\r\n\r\ndeux");
        CaptureFileStore store;
        Pane text{load(store, path).text};
        if (edited) {
            store.noteEdited(text);
            text.text.replace("un", "UN");
        }
        text.text += "\r\n\r\ncapture";
        store.noteAppended("\r\n\r\ncapture");
        if (other.startsWith("un\r\n\r\ndeux")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(other.mid(file.size()));
        } else {
            writeBytes(path, other);
        }
        const ino_t written = inodeOf(path);

        QCOMPARE(store.autoSave(text), AutoSaved::ChangedOnDisk);
        QCOMPARE(fileBytes(path), other);
        QCOMPARE(int(store.follow(text)), followed);
        QCOMPARE(text.text, pane);
        QVERIFY(store.hasUnsavedText());
        QCOMPARE(store.autoSave(text), AutoSaved::Saved);
        QCOMPARE(fileBytes(path), pane.toUtf8());
        QCOMPARE(inodeOf(path) == written, appended);
        QVERIFY(!store.hasUnsavedText());
        QCOMPARE(store.follow(text), Followed::Nothing);
    }

    // Another program's addition to a big file: only the addition is read
    // (the file's known part compared by samples), or the whole merged
    // away from the caller's thread.
    void aBigFileIsFollowedWithoutReadingItWhole_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("the addition read, the rest sampled") << false;
        QTest::newRow("merged on a thread of its own") << true;
    }
    void aBigFileIsFollowedWithoutReadingItWhole()
    {
        QFETCH(bool, background);
        const qsizetype whole = std::exchange(CaptureFileStore::CompareWholeBytes, 16);
        const qsizetype big = std::exchange(CaptureFileStore::BackgroundBytes, 0);
        const auto restore = qScopeGuard([=] {
            CaptureFileStore::CompareWholeBytes = whole;
            CaptureFileStore::BackgroundBytes = big;
        });
        QByteArray start;
        for (int n = 0; n < 20000; ++n)
            start += "ligne " + QByteArray::number(n) + "\r\n";
        writeBytes(path, start);
        CaptureFileStore store;
        Pane pane{load(store, path).text};
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // A change inside the known text turns the sampled comparison down.
        if (background)
            writeBytes(path, "changé\r\n" + start.mid(9));
        file.write("autre\r\n");
        file.close();
        QSignalSpy followed(&store, &CaptureFileStore::followed);
        if (background) {
            QCOMPARE(store.follow(pane), Followed::Later);
            QVERIFY(store.isMerging());
            QCOMPARE(store.autoSave(pane), AutoSaved::ChangedOnDisk);
            QTRY_COMPARE(followed.size(), 1);
        } else {
            QCOMPARE(store.follow(pane), Followed::Updated);
        }
        QCOMPARE(pane.text.toUtf8(), fileBytes(path));
        QVERIFY(!store.hasUnsavedText());
    }

    // A sync tool's conflict copy beside the file: merged into the pane
    // with what both share as their ancestor, and removed once the file
    // holds it.
    void aConflictCopyIsMergedThenRemoved()
    {
        writeBytes(path, "un\r\n\r\nici");
        CaptureFileStore store;
        Pane pane{load(store, path).text};
        const QString copy = dir.filePath("Grab_All.sync-conflict-20261214-101010-ABCDEFG.txt");
        writeBytes(copy, "un\r\n\r\nailleurs");
        QCOMPARE(store.follow(pane), Followed::CopyMerged);
        QCOMPARE(pane.text, "un\r\n\r\nici\r\n\r\nailleurs");
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
        QVERIFY(!QFileInfo::exists(copy));
    }

    void removedByAnotherProgramIsWrittenAgain()
    {
        writeBytes(path, "old");
        CaptureFileStore store;
        Pane pane{load(store, path).text};
        QFile::remove(path);
        pane.text += "x";
        store.noteAppended("x");
        QCOMPARE(store.autoSave(pane), AutoSaved::ChangedOnDisk);
        QCOMPARE(store.follow(pane), Followed::Gone);
        QCOMPARE(pane.text, "oldx");
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(fileBytes(path), QByteArray("oldx"));
    }

    // The folder gone (a stick pulled): the text stays, and goes into the
    // file once the folder is back.
    void aFolderGoneAndBack()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("Grab_All.txt");
        writeBytes(file, "old");
        CaptureFileStore store;
        Pane pane{load(store, file).text};
        QSignalSpy back(&store, &CaptureFileStore::folderBack);
        QSignalSpy changed(&store, &CaptureFileStore::changedOnDisk);
        QVERIFY(QDir(folder.path()).removeRecursively());
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(store.follow(pane), Followed::Gone);
        QVERIFY(!store.folderThere());
        pane.text += "x";
        store.noteAppended("x");
        QCOMPARE(store.autoSave(pane), AutoSaved::Failed);
        QVERIFY(store.hasUnsavedText());
        QVERIFY(QDir().mkpath(folder.path()));
        QTRY_COMPARE(back.size(), 1);
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(fileBytes(file), QByteArray("oldx"));
    }

    // Replaced by something that cannot be read: left alone, as a file
    // unreadable at start, until the user saves.
    void becomingUnreadableHoldsAutoSave()
    {
        writeBytes(path, "old");
        CaptureFileStore store;
        Pane pane{load(store, path).text};
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(dir.path()).mkdir("Grab_All.txt"));
        QCOMPARE(store.follow(pane), Followed::Unreadable);
        QVERIFY(store.isHeld());
        pane.text += "x";
        store.noteAppended("x");
        QCOMPARE(store.autoSave(pane), AutoSaved::Failed);
        QCOMPARE(store.follow(pane), Followed::Nothing);
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(QDir(dir.path()).rmdir("Grab_All.txt"));
        QCOMPARE(pane.text, "oldx");
    }

    void unreadableFileIsNeverWrittenOver()
    {
        QVERIFY(QDir(dir.path()).mkdir("Grab_All.txt"));
        CaptureFileStore store;
        QCOMPARE(load(store, path).status, LoadedText::Unreadable);
        QVERIFY(store.isHeld());
        Pane pane{"captured"};
        store.noteAppended("captured");
        QCOMPARE(store.autoSave(pane), AutoSaved::Failed);
        QCOMPARE(pane.asked, 0);
        QVERIFY(store.hasUnsavedText());
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(QDir(dir.path()).rmdir("Grab_All.txt"));
    }

    void saveAsAnotherFile()
    {
        CaptureFileStore store;
        load(store, path);
        const QString other = dir.filePath("elsewhere");
        QVERIFY(store.saveAs(other, "all of it"));
        QCOMPARE(store.path(), other);
        QCOMPARE(fileBytes(other), QByteArray("all of it"));
        QVERIFY(!(QFile::permissions(other) & QFileDevice::ReadOther));

        // Later captures go to the new file, appended.
        store.noteAppended(" and more");
        Pane pane{"all of it and more"};
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(pane.asked, 0);
        QCOMPARE(fileBytes(other), QByteArray("all of it and more"));
        QFile::remove(other);
    }

    // A capture file the user may write in a folder the user may not: there
    // is no room for a temporary file beside it, so whole rewrites write the
    // file in place, the content read before the file is emptied.
    void folderNotWritableFileWritten()
    {
        QTemporaryDir parent;
        QDir(parent.path()).mkdir("locked");
        const QString folder = parent.filePath("locked");
        const QString file = folder + "/Grab_All.txt";
        const QString readOnly = folder + "/other.txt";
        writeBytes(file, "old\r\n");
        writeBytes(readOnly, "kept");
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        const ino_t before = inodeOf(file);

        QVERIFY(withoutFolderRights(folder, [&] {
            CaptureFileStore store;
            Pane pane{load(store, file).text};
            store.noteInsertedAtStart("new\r\n\r\n");
            store.noteAppended("\r\nend");
            return store.autoSave(pane) == AutoSaved::Saved && pane.asked == 0;
        }));
        QCOMPARE(fileBytes(file), QByteArray("new\r\n\r\nold\r\n\r\nend"));

        QVERIFY(withoutFolderRights(folder, [&] {
            CaptureFileStore store;
            load(store, file);
            QString reason;
            return store.saveAs(file, u"all é"_qs.toUtf8()) &&
                   !store.saveAs(readOnly, "lost", &reason) && !reason.isEmpty() &&
                   !mustWriteInPlace(readOnly);
        }));
        QCOMPARE(fileBytes(file), QByteArray("all \xC3\xA9"));
        QCOMPARE(fileBytes(readOnly), QByteArray("kept"));
        QCOMPARE(inodeOf(file), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2); // nothing else made
    }

    // In place on a full disk: the room for the new content is reserved
    // before any old byte is overwritten, so the file stays whole; and the
    // file, touched by the failed write, is not taken for another program's.
    void fullDiskDuringAnInPlaceRewrite()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small file system takes root");
        QTemporaryDir parent;
        const QString disk = parent.filePath("disk");
        QVERIFY(QDir().mkpath(disk));
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", disk});
        QVERIFY(mount.waitForFinished() && mount.exitCode() == 0);
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", disk}); });
        QVERIFY(QDir(disk).mkdir("locked"));
        const QString folder = disk + "/locked";
        const QString file = folder + "/Grab_All.txt";
        QByteArray old;
        for (int line = 0; old.size() < 512'000; ++line)
            old += "ligne " + QByteArray::number(line) + " du texte d'avant\r\n";
        writeBytes(file, old);
        // The rest of the disk filled up.
        QFile filler(disk + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'x')) == 4096) {
        }
        filler.close();

        QVERIFY(withoutFolderRights(folder, [&] {
            CaptureFileStore store;
            const QString start = QString(20'000, 'n') + "\r\n\r\n";
            Pane pane{start + load(store, file).text};
            store.noteInsertedAtStart(start.toUtf8());
            const AutoSaved first = store.autoSave(pane);
            const AutoSaved second = store.autoSave(pane);
            return first == AutoSaved::Failed && second == AutoSaved::Failed &&
                   !store.saveAs(file, QByteArray(600'000, 'w'));
        }));
        QCOMPARE(fileBytes(file), old);
    }

    // A file whose text memory cannot hold is left alone: auto-save is held
    // off, and the file keeps every byte. Run in a child process whose
    // address space is limited.
    void aFileMemoryCannotHoldIsLeftAlone()
    {
#ifdef GRABNOTE_ASAN
        QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
        QByteArray big;
        while (big.size() < 64 * 1024 * 1024)
            big += QByteArray(98, 'x') + "\r\n";
        writeBytes(path, big);
        const pid_t child = fork();
        if (child == 0) {
            // The address space in use now, and 96 MB more.
            QFile status("/proc/self/status");
            status.open(QIODevice::ReadOnly);
            const QByteArray all = status.readAll();
            const qsizetype at = all.indexOf("VmSize:") + 7;
            const rlim_t used = all.mid(at, all.indexOf('\n', at) - at)
                                    .trimmed()
                                    .split(' ')
                                    .value(0)
                                    .toULongLong() *
                                1024;
            const rlimit limit{used + 96 * 1024 * 1024, used + 96 * 1024 * 1024};
            setrlimit(RLIMIT_AS, &limit);
            // An exception let through ends the child: the test framework
            // must not go on in it.
            try {
                CaptureFileStore store;
                const bool tooLarge = load(store, path).status == LoadedText::TooLarge;
                Pane pane{"a pane that holds nothing of it"};
                _exit(tooLarge && store.isHeld() && store.autoSave(pane) == AutoSaved::Failed ? 0
                                                                                              : 1);
            } catch (...) {
                _exit(2);
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(fileBytes(path), big);
    }

    // A big rewrite: the pane's text is copied a part at a time, true to
    // the edits and captures made meanwhile, then written away from the
    // caller's thread; the file is whole and new once it ends.
    void aRewriteInBackgroundKeepsWhatChangesMeanwhile()
    {
        const auto background = everyRewriteInBackground();
        writeBytes(path, "old text\r\n");
        CaptureFileStore store;
        Pane pane{load(store, path).text};
        QSignalSpy ended(&store, &CaptureFileStore::rewritten);
        const ino_t before = inodeOf(path);

        pane.text = "old text, edited\r\n";
        store.noteChangeAt(8);
        store.noteEdited(pane);
        QCOMPARE(store.autoSave(pane), AutoSaved::Writing);
        QCOMPARE(store.autoSave(pane), AutoSaved::Writing); // one at a time
        QVERIFY(store.hasUnsavedText());
        // A part copied; then an edit before it, and a capture at the end.
        QCoreApplication::processEvents();
        pane.text.replace(0, 3, "OLD");
        store.noteChangeAt(0);
        store.noteEdited(pane);
        store.noteChangeAt(pane.byteLength());
        pane.text += "\r\n\r\ncaptured";
        store.noteAppended("\r\n\r\ncaptured");
        QCOMPARE(fileBytes(path), QByteArray("old text\r\n"));

        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].toBool(), true);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
        QVERIFY(inodeOf(path) != before);
        // What came once the copy was whole is appended next.
        pane.text += "x";
        store.noteAppended("x");
        const int read = pane.asked;
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(pane.asked, read);
        QCOMPARE(fileBytes(path), pane.text.toUtf8());
        QVERIFY(!store.hasUnsavedText());
    }

    // Captures at the start of a big file: the file rewritten from them and
    // its old bytes, away from the caller's thread; finishing waits for it.
    void capturesAtTheStartOfABigFileAreWrittenInBackground()
    {
        const auto background = everyRewriteInBackground();
        writeBytes(path, "old\r\n");
        CaptureFileStore store;
        Pane pane{load(store, path).text};
        QSignalSpy ended(&store, &CaptureFileStore::rewritten);
        store.noteInsertedAtStart("new\r\n\r\n");
        QCOMPARE(store.autoSave(pane), AutoSaved::Writing);
        store.noteAppended("\r\n\r\nend");
        store.finishWriting();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(fileBytes(path), QByteArray("new\r\n\r\nold\r\n"));
        QVERIFY(store.hasUnsavedText());
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(pane.asked, 0);
        QCOMPARE(fileBytes(path), QByteArray("new\r\n\r\nold\r\n\r\n\r\nend"));
    }

    // A rewrite that fails says so, and the next save rewrites the file
    // whole.
    void aFailedRewriteInBackgroundIsReported()
    {
        const auto background = everyRewriteInBackground();
        QTemporaryDir folder;
        const QString file = folder.filePath("Grab_All.txt");
        writeBytes(file, "old");
        CaptureFileStore store;
        Pane pane{load(store, file).text};
        QSignalSpy ended(&store, &CaptureFileStore::rewritten);
        pane.text = "edited";
        store.noteEdited(pane);
        QVERIFY(folder.remove());
        QCOMPARE(store.follow(pane), Followed::Gone);
        QCOMPARE(store.autoSave(pane), AutoSaved::Writing);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].toBool(), false);
        QVERIFY(store.hasUnsavedText());
        QVERIFY(QDir().mkpath(folder.path()));
        QCOMPARE(store.autoSave(pane), AutoSaved::Writing);
        store.finishWriting();
        QCOMPARE(fileBytes(file), QByteArray("edited"));
        QVERIFY(!store.hasUnsavedText());
    }

    // A file that cannot be written does not become the capture file: the
    // text still goes to the old one.
    void failedSaveIsReported()
    {
        CaptureFileStore store;
        load(store, path);
        Pane pane{"text"};
        store.noteEdited(pane); // the pane holds text the file does not
        QString reason;
        QVERIFY(!store.saveAs(dir.filePath("missing/folder.txt"), "text", &reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(store.hasUnsavedText());
        QCOMPARE(store.autoSave(pane), AutoSaved::Saved);
        QCOMPARE(fileBytes(path), QByteArray("text"));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing/folder.txt")));
    }
};

QTEST_GUILESS_MAIN(TestCaptureFileStore)
#include "tst_capturefilestore.moc"
