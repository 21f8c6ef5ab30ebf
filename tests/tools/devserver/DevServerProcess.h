#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The built stand-in program on free loopback ports, with the demo data copied
// into a temporary data folder on its first start, started for development
// as ./dev run starts it (with the phone simulator). Stopped when destroyed.
class DevServerProcess
{
public:
    explicit DevServerProcess(QString program);
    ~DevServerProcess();

    // Starts the program and waits until it reports both ports; false, with
    // the reason in error(), when it ends or stays silent. Once stopped, it
    // can be started again on the same data folder.
    bool start(const QStringList &extraOptions = {});
    // Starts it as it is installed, without the phone simulator.
    void setPhoneSimulator(bool on) { m_phoneSimulator = on; }

    quint16 messagingPort() const { return m_messagingPort; }
    quint16 httpPort() const { return m_httpPort; }
    QString dataFolder() const { return m_dataFolder.path(); }
    QString error() const { return m_error; }
    QProcess &process() { return m_process; }

private:
    QString m_program;
    QTemporaryDir m_dataFolder;
    QProcess m_process;
    bool m_phoneSimulator = true;
    quint16 m_messagingPort = 0;
    quint16 m_httpPort = 0;
    QString m_error;
};

// Resident memory of a process in KiB; -1 when it cannot be read.
qint64 residentKiB(qint64 pid);
