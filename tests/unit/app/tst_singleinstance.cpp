// One program per folder of files: a second start on the same folder finds
// the first and asks it to come to the front; two starts at once never both
// run; nobody but the user can claim the user's folder.

#include "app/SingleInstance.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }

    void aSecondStartFindsTheFirst()
    {
        QTemporaryDir folder, other;
        auto first = std::make_unique<SingleInstance>(folder.path());
        QVERIFY(!first->activateRunning()); // nobody there yet
        QVERIFY(first->claim());
        QSignalSpy asked(first.get(), &SingleInstance::activationRequested);

        SingleInstance second(folder.path() + "/."); // the same folder, otherwise named
        QVERIFY(!second.claim());
        QVERIFY(second.activateRunning());
        QTRY_COMPARE(asked.size(), 1);

        SingleInstance elsewhere(other.path());
        QVERIFY(elsewhere.claim());
        QCOMPARE(asked.size(), 1);

        // Once the first has ended, the next start is the one that runs.
        first.reset();
        SingleInstance next(folder.path());
        QVERIFY(next.claim());
    }

    // Both starts looked for a running program before either listened:
    // only one of them runs.
    void twoStartsAtOnce()
    {
        QTemporaryDir folder;
        SingleInstance a(folder.path()), b(folder.path());
        QVERIFY(!a.activateRunning());
        QVERIFY(!b.activateRunning());
        QVERIFY(a.claim());
        QVERIFY(!b.claim());
        QSignalSpy asked(&a, &SingleInstance::activationRequested);
        QVERIFY(b.activateRunning());
        QTRY_COMPARE(asked.size(), 1);
    }

    // The socket lies in a folder that only the user may enter; a runtime
    // folder that others may enter is not used, and nothing is claimed.
    void nobodyElseMayClaimTheFolder()
    {
        QTemporaryDir folder;
        SingleInstance instance(folder.path());
        QVERIFY(instance.claim());
        const QString dir = QFileInfo(instance.socketPath()).path();
        QCOMPARE(dir, runtime.path());
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &status), 0);
        QCOMPARE(status.st_uid, ::getuid());
        QCOMPARE(status.st_mode & 077, 0u);

        // Another user cannot listen there first: tried as "nobody" when
        // the tests run as root.
        if (::geteuid() == 0) {
            SingleInstance later(folder.path() + "/.");
            const QString socket = later.socketPath();
            const pid_t child = fork();
            if (child == 0) {
                constexpr uid_t nobody = 65534;
                bool squatted = true;
                try {
                    QLocalServer squatter;
                    squatted = setgid(nobody) == 0 && setuid(nobody) == 0 &&
                               (squatter.listen(socket) || squatter.listen(socket + "-other"));
                } catch (...) {
                }
                _exit(squatted ? 1 : 0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }

        QTemporaryDir open;
        QVERIFY(QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777)));
        qputenv("XDG_RUNTIME_DIR", open.path().toLocal8Bit());
        SingleInstance exposed(folder.path());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QVERIFY(!exposed.socketPath().startsWith(open.path()));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
