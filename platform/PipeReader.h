#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;

// Reads the read end of a pipe to its end from the event loop, a chunk at a
// time, so that the window keeps working while a large text arrives. A
// writer that sends nothing for silenceMs is given up on, and so is one that
// has not finished after deadlineMs (one that trickles forever); the size is
// limited only by memory (a text that memory cannot hold is given up, and
// the failed allocation goes on to the application's error box).
class PipeReader : public QObject
{
    Q_OBJECT

public:
    // Called once: the bytes when the writer closed its end, nothing when it
    // fell silent or the pipe failed.
    using Done = std::function<void(std::optional<QByteArray>)>;

    // Takes the descriptor over (made non-blocking, closed at the end). The
    // reader deletes itself once done has been called.
    static void start(int fd, int silenceMs, int deadlineMs, Done done, QObject *parent);

private:
    PipeReader(int fd, int silenceMs, int deadlineMs, Done done, QObject *parent);
    ~PipeReader() override;
    void readAvailable();
    void finish(std::optional<QByteArray> result);

    int fd;
    Done done;
    QByteArray data;
    QSocketNotifier *notifier;
    QTimer *silence;
    QTimer *deadline;
};
