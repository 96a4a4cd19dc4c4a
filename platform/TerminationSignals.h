#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that ask the program to end (SIGTERM, SIGHUP, SIGINT)
// into a Qt signal on the GUI thread, so that the program can save and end
// as when its window is closed. One instance per program.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void endRequested();

private:
    QSocketNotifier *notifier = nullptr;
};
