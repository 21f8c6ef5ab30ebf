/*
 * Runs the server program as a child process and learns its ports from its standard output.
 * start() asks for port 0 twice, then polls until both numbers have been printed, the process ends
 * or ten seconds pass. The temporary data folder belongs to the object and outlives each run,
 * which is what lets a stopped program be started again on the same data.
 */
#include "DevServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>

using namespace Qt::StringLiterals;

DevServerProcess::DevServerProcess(QString program)
    : m_program(std::move(program))
{
}

DevServerProcess::~DevServerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A polite terminate gets five seconds to shut down before kill; the second wait lets the
    // process be reaped before QProcess is destroyed.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DevServerProcess::start(const QStringList &extraOptions)
{
    // Ports of an earlier run are cleared, since the loop below takes any nonzero pair as
    // reported.
    m_messagingPort = 0;
    m_httpPort = 0;
    m_process.start(m_program, QStringList{u"--messaging-port"_s, u"0"_s, u"--http-port"_s, u"0"_s, u"--data"_s,
                                           m_dataFolder.path()}
                                   + (m_phoneSimulator ? QStringList{u"--phone-simulator"_s} : QStringList())
                                   + extraOptions);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Reads "name=value" lines until both ports are known.
    QDeadlineTimer deadline(10000);
    QByteArray output;
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        // The whole accumulated output is scanned on every pass, so the two lines may come in
        // either order and in separate reads. 15 and 10 are the lengths of the prefixes.
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("messaging-port="))
                m_messagingPort = static_cast<quint16>(line.mid(15).toUInt());
            if (line.startsWith("http-port="))
                m_httpPort = static_cast<quint16>(line.mid(10).toUInt());
        }
        if (m_messagingPort && m_httpPort)
            return true;
    }
    // Reached when the program ended or stayed silent. In the second case it is still running, and
    // the destructor stops it.
    m_error = u"no ports reported: "_s + QString::fromLocal8Bit(m_process.readAllStandardError());
    return false;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:     5120 kB" loses its six-character label and is trimmed to "5120
    // kB", giving 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
