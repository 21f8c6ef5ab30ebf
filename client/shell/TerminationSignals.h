#pragma once

#include <QObject>

// SIGTERM, SIGHUP and SIGINT (the session ending, a service manager stopping
// the program, Ctrl+C in its terminal) delivered as a Qt signal on the UI
// thread; SIGHUP or SIGINT ignored when the program started stays ignored. The process's handlers
// are installed while at least one watcher exists and write to a pipe that
// the event loop watches; with the last watcher gone the defaults return.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);
};
