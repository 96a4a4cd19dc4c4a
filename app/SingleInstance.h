#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// One program per folder of files: a second start on the folder of a
// running program asks that one to come to the front, and ends, instead of
// capturing every copy a second time into the same file. The folder is
// claimed with a lock file, and the running program listens on a socket,
// both in the user's runtime folder, which no other user may enter: nobody
// else can claim a user's folder, or hear of the user's starts. The socket
// is a plain Unix one: a later start only connects, so the program needs
// no network library for it.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the folder for this program and answers later starts from now
    // on; false when another running program has it. Without a runtime
    // folder of the user's own, nothing is claimed, and every start runs.
    bool claim();
    // Asks the program that has the folder to come to the front (it may
    // still be starting); false when none answers.
    bool activateRunning();

    // Where the socket is; empty without a runtime folder of the user's own.
    QString socketPath() const { return path; }

signals:
    void activationRequested();

private:
    QString path;
    std::unique_ptr<QLockFile> lock;
    int server = -1;
    QSocketNotifier *listening = nullptr;
};
