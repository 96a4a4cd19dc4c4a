#include "platform/PipeReader.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void PipeReader::start(int fd, int silenceMs, int deadlineMs, Done done, QObject *parent)
{
    new PipeReader(fd, silenceMs, deadlineMs, std::move(done), parent);
}

PipeReader::PipeReader(int fd, int silenceMs, int deadlineMs, Done done, QObject *parent)
    : QObject(parent), fd(fd), done(std::move(done)),
      notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)), silence(new QTimer(this)),
      deadline(new QTimer(this))
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (QTimer *timer : {silence, deadline}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    }
    silence->setInterval(silenceMs);
    connect(notifier, &QSocketNotifier::activated, this, &PipeReader::readAvailable);
    silence->start();
    deadline->start(deadlineMs);
}

PipeReader::~PipeReader()
{
    ::close(fd);
}

void PipeReader::readAvailable()
{
    // A bounded amount per turn of the event loop: a writer faster than this
    // reader must not keep the window from repainting.
    char chunk[65536];
    for (int turn = 0; turn < 16; ++turn) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            try {
                data.append(chunk, count);
            } catch (const std::bad_alloc &) {
                data.clear();
                finish(std::nullopt);
                throw;
            }
            silence->start();
        } else if (count == 0) {
            finish(std::move(data));
            return;
        } else if (errno != EINTR) {
            if (errno != EAGAIN)
                finish(std::nullopt);
            return;
        }
    }
}

void PipeReader::finish(std::optional<QByteArray> result)
{
    notifier->setEnabled(false);
    silence->stop();
    deadline->stop();
    // Delete first: done may run a nested event loop (a message box).
    const Done report = std::move(done);
    deleteLater();
    report(std::move(result));
}
