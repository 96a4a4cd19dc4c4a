#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One program per folder of files: a second start on the folder of a
// running program asks that one to come to the front, and ends, instead of
// capturing every copy a second time into the same file.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);

    // Asks the program running on this folder to come to the front; false
    // when none answers.
    bool activateRunning();
    // Answers later starts on this folder from now on.
    bool listen();

signals:
    void activationRequested();

private:
    QString name;
    QLocalServer *server = nullptr;
};
