#include "DesktopDriver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

QString runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess tool;
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

ProgramRun::ProgramRun(const QString &folder)
    : path(folder.isEmpty() ? this->folder.path() : folder)
{
    QFile::copy(QStringLiteral(GRABNOTE_BINARY), file("grabnote"));
}

ProgramRun::~ProgramRun()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool ProgramRun::start()
{
    process.setWorkingDirectory(path);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(file("grabnote"), {});
    return process.waitForStarted(5000);
}

QString ProgramRun::waitForWindow(int timeoutMs)
{
    return window = waitForWindowNamed(" Grabnote", timeoutMs);
}

QStringList ProgramRun::windowsNamed(const QString &title)
{
    const QString pid = QString::number(process.processId());
    const QString pattern = "^" + QRegularExpression::escape(title) + "$";
    return runTool("xdotool", {"search", "--all", "--pid", pid, "--onlyvisible", "--name", pattern})
        .split('\n', Qt::SkipEmptyParts);
}

QString ProgramRun::waitForWindowNamed(const QString &title, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        const QStringList ids = windowsNamed(title);
        if (!ids.isEmpty())
            return ids.first();
        QThread::msleep(100);
    }
    return {};
}

void ProgramRun::signal(int number)
{
    ::kill(pid_t(process.processId()), number);
}

QString ProgramRun::errors()
{
    stderrText += QString::fromUtf8(process.readAllStandardError());
    return stderrText;
}

int ProgramRun::closeWindow()
{
    runTool("wmctrl", {"-i", "-c", window});
    return waitForExit();
}

int ProgramRun::waitForExit(int timeoutMs)
{
    if (!process.waitForFinished(timeoutMs))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::unique_ptr<QProcess> startClipbench(const QStringList &arguments)
{
    auto bench = std::make_unique<QProcess>();
    bench->setStandardErrorFile(QProcess::nullDevice());
    bench->start(QStringLiteral(CLIPBENCH_BINARY), arguments);
    if (arguments.value(0) != "burst" && arguments.value(0) != "latency") {
        QDeadlineTimer deadline(60000);
        QByteArray said;
        while (!deadline.hasExpired() && !said.contains("offered")) {
            bench->waitForReadyRead(100);
            said += bench->readAllStandardOutput();
        }
    }
    return bench;
}

ClipboardSetter::~ClipboardSetter()
{
    for (auto &setter : setters) {
        if (setter->state() != QProcess::NotRunning) {
            setter->kill();
            setter->waitForFinished(5000);
        }
    }
}

void ClipboardSetter::copy(const QByteArray &utf8)
{
    auto setter = std::make_unique<QProcess>();
    setter->setStandardOutputFile(QProcess::nullDevice());
    setter->setStandardErrorFile(QProcess::nullDevice());
    setter->start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
    setter->waitForStarted(5000);
    setter->write(utf8);
    setter->closeWriteChannel();
    setters.push_back(std::move(setter));
}
