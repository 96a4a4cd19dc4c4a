// One record on two computers: two real programs, each on an X display of
// its own (two clipboards, as on two computers) and with a folder of its
// own, whose capture files two real Syncthing instances keep in step over
// this machine's loopback (discovery, relays, NAT and usage reports off).
// Copies made one after the other, taking turns, and at the same moment:
// both files and both panes end with every capture of both, once each, and
// no conflict copy is left holding a capture the file lacks.

#include "tests/e2e/DesktopDriver.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A loopback port nobody listens on now.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// A process of the test's, stopped by its id when the object goes.
struct Stopped {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Stopped()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
    }
};

// A second X server, for the second computer's clipboard.
class SecondDisplay
{
public:
    SecondDisplay()
    {
        int n = 42;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
               QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            ++n;
        name = QStringLiteral(":%1").arg(n);
        server.process->setStandardOutputFile(QProcess::nullDevice());
        server.process->setStandardErrorFile(QProcess::nullDevice());
        server.process->start("Xvfb", {name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        const QDeadlineTimer deadline(Patience);
        while (!QFileInfo::exists(socket) && !deadline.hasExpired() &&
               server.process->state() != QProcess::NotRunning)
            QTest::qWait(50);
    }
    QString name;

private:
    Stopped server;
};

// One computer's Syncthing, sharing one folder with the other's.
class Syncthing
{
public:
    explicit Syncthing(const QString &home) : home(home)
    {
        runTool("syncthing", {"generate", "--home=" + home, "--no-default-folder"});
        id = runTool("syncthing", {"serve", "--home=" + home, "--device-id"}).trimmed();
        port = freePort();
    }
    // Keeps folder in step with the other's, then starts.
    void start(const QString &folder, const Syncthing &other)
    {
        const auto device = [](const Syncthing &s) {
            return QStringLiteral("<device id=\"%1\"><address>tcp://127.0.0.1:%2</address>"
                                  "</device>")
                .arg(s.id)
                .arg(s.port);
        };
        const QString config =
            QStringLiteral(
                "<configuration version=\"36\">"
                "<folder id=\"grabnote\" label=\"grabnote\" path=\"%1\" type=\"sendreceive\" "
                "rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\">"
                // Both versions kept where both changed, as Syncthing does
                // by default (an absent setting here would mean none).
                "<maxConflicts>10</maxConflicts>"
                "<device id=\"%2\"></device><device id=\"%3\"></device></folder>"
                "%4%5<gui enabled=\"false\"></gui><options>"
                "<listenAddress>tcp://127.0.0.1:%6</listenAddress>"
                "<globalAnnounceEnabled>false</globalAnnounceEnabled>"
                "<localAnnounceEnabled>false</localAnnounceEnabled>"
                "<relaysEnabled>false</relaysEnabled><natEnabled>false</natEnabled>"
                "<urAccepted>-1</urAccepted><startBrowser>false</startBrowser>"
                "<crashReportingEnabled>false</crashReportingEnabled>"
                "<autoUpgradeIntervalH>0</autoUpgradeIntervalH>"
                "<stunKeepaliveStartS>0</stunKeepaliveStartS>"
                "<reconnectionIntervalS>1</reconnectionIntervalS></options></configuration>")
                .arg(folder.toHtmlEscaped(), id, other.id, device(*this), device(other))
                .arg(port);
        writeBytes(home + "/config.xml", config.toUtf8());
        QDir().mkpath(folder + "/.stfolder");
        // Files of the folder other than the record are not carried.
        writeBytes(folder + "/.stignore", "!/Grab_All*.txt\n*\n");
        serve.process->setStandardOutputFile(home + "/log.txt");
        serve.process->setStandardErrorFile(home + "/log.txt", QIODevice::Append);
        serve.process->start("syncthing", {"serve", "--home=" + home, "--no-browser",
                                           "--no-restart", "--no-upgrade"});
    }
    bool running() const { return serve.process->state() == QProcess::Running; }

private:
    QString home;
    QString id;
    int port = 0;
    Stopped serve;
};

// One computer: its folder, its Syncthing, its program on its display.
struct Computer {
    explicit Computer(const QString &display) : clipboard(display)
    {
        program.environment.insert("DISPLAY", display);
    }
    ProgramRun program;
    QString folder = program.file("sync");
    QString capture = folder + "/Grab_All.txt";
    Syncthing syncthing{program.file("syncthing")};
    ClipboardSetter clipboard;

    // The program started with its capture file in the shared folder, and
    // ready: its window shown on its display.
    bool start(const QString &display)
    {
        writeBytes(program.file("Grabnote.ini"), settingsNaming(capture));
        if (!program.start())
            return false;
        QProcess search;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        search.setProcessEnvironment(environment);
        const QDeadlineTimer deadline(Patience);
        while (!deadline.hasExpired()) {
            search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                     QString::number(program.pid()), "--name", "^ Grabnote$"});
            search.waitForFinished(Patience);
            if (!search.readAllStandardOutput().trimmed().isEmpty())
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    // Its pane, as a screen reader reads it, line breaks as LF.
    QString pane() const
    {
        return readOverAtSpi({"text", QString::number(program.pid())}).remove('\r');
    }
};

// Why the two records are not yet one: empty once both files and both
// panes hold every capture once, alike, and no conflict copy holds one the
// file lacks.
QString notYetOne(const Computer &a, const Computer &b, const QByteArrayList &captures)
{
    const QByteArray file = fileBytes(a.capture);
    if (fileBytes(b.capture) != file)
        return "the two files differ:\n" + file + "\n----\n" + fileBytes(b.capture);
    for (const QByteArray &capture : captures)
        if (file.count(capture) != 1)
            return QStringLiteral("%1 is in the file %2 times:\n%3")
                .arg(QString::fromUtf8(capture))
                .arg(file.count(capture))
                .arg(QString::fromUtf8(file));
    for (const Computer *side : {&a, &b}) {
        if (side->pane() != QString::fromUtf8(file).remove('\r'))
            return "a pane is not its file: " + side->pane();
        const QDir folder(side->folder);
        for (const QString &name : folder.entryList({"Grab_All.sync-conflict-*"}, QDir::Files)) {
            const QByteArray copy = fileBytes(folder.filePath(name));
            for (const QByteArray &capture : captures)
                if (copy.contains(capture) && !file.contains(capture))
                    return name + " holds " + capture + ", the file does not";
        }
    }
    return {};
}

} // namespace

class TestEndToEndSync : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> atspi;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the tests through scripts/with-desktop.sh");
        if (runTool("syncthing", {"--version"}).isEmpty())
            QFAIL("Syncthing is not installed: scripts/install-deps.sh --tests installs it");
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
    }

    void cleanupTestCase() { atspi.reset(); }

    void everyCaptureOfBothEndsInBoth_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("one after the other") << "after";
        QTest::newRow("taking turns") << "turns";
        QTest::newRow("at the same moment") << "together";
    }
    void everyCaptureOfBothEndsInBoth()
    {
        QFETCH(QString, how);
        SecondDisplay second;
        QVERIFY(!second.name.isEmpty());
        Computer a(qEnvironmentVariable("DISPLAY")), b(second.name);
        QVERIFY(QDir().mkpath(a.folder) && QDir().mkpath(b.folder));
        a.syncthing.start(a.folder, b.syncthing);
        b.syncthing.start(b.folder, a.syncthing);
        // The record as both computers start with it, carried once.
        writeBytes(a.capture, "début");
        QTRY_COMPARE(fileBytes(b.capture), QByteArray("début"));
        QVERIFY(a.start(qEnvironmentVariable("DISPLAY")));
        QVERIFY(b.start(second.name));

        QByteArrayList captures;
        const auto copy = [&captures](Computer &side, const QByteArray &text) {
            side.clipboard.copy(text);
            captures.append(text);
        };
        const auto onDisk = [](const Computer &side, const QByteArray &text) {
            QTRY_VERIFY2(fileBytes(side.capture).contains(text), text.constData());
        };
        if (how == "after") {
            copy(a, "copie A1");
            onDisk(b, "copie A1");
            copy(b, "copie B1");
            onDisk(a, "copie B1");
        } else if (how == "turns") {
            for (int n = 1; n <= 5; ++n) {
                copy(a, "copie A" + QByteArray::number(n));
                onDisk(a, captures.last());
                copy(b, "copie B" + QByteArray::number(n));
                onDisk(b, captures.last());
            }
        } else {
            for (int n = 1; n <= 3; ++n) {
                copy(a, "copie A" + QByteArray::number(n));
                copy(b, "copie B" + QByteArray::number(n));
                onDisk(a, captures[captures.size() - 2]);
                onDisk(b, captures.last());
            }
        }
        QString why;
        GRABNOTE_WAIT_FOR((why = notYetOne(a, b, captures)).isEmpty());
        // What each side's folder and Syncthing hold, to tell why.
        if (!why.isEmpty())
            for (const Computer *side : {&a, &b}) {
                qInfo("%s: %s", qPrintable(side->folder),
                      qPrintable(QDir(side->folder).entryList(QDir::Files).join(", ")));
                for (const QByteArray &line :
                     fileBytes(side->folder + "/../syncthing/log.txt").split('\n'))
                    if (!line.contains("migration"))
                        qInfo("%s", line.constData());
            }
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(a.syncthing.running() && b.syncthing.running());
        QCOMPARE(a.program.terminate(), 0);
        QCOMPARE(b.program.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEndSync)
#include "tst_e2e_sync.moc"
