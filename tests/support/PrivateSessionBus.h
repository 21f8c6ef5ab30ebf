/*
 * Starts a dbus-daemon from a configuration written into a temporary folder and reads the address
 * it prints. The same folder holds the configuration and the bus's socket, so it has to outlive
 * the daemon. start() blocks until the address is known, and address() is meaningful only after it
 * returned true.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own (dbus-daemon): no desktop's services
// answer on it, and none is started on demand. Ended with the object.
class PrivateSessionBus
{
public:
    // Runs before the members are destroyed, so the daemon has ended by the time its folder is
    // removed. It gets five seconds to end by itself before it is killed.
    ~PrivateSessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
    }

    // False, with error() saying why, when the daemon did not start.
    // otherUser, when given, may connect too (the desktop's user of a test
    // run as root).
    bool start(const QString &otherUser = {})
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return fail(QStringLiteral("dbus-daemon is not installed (package dbus-daemon)"));
        if (!m_folder.isValid())
            return fail(QStringLiteral("no folder for the bus"));
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return fail(file.errorString());
        // The policy lets clients own any name and send to any destination. EXTERNAL identifies a
        // client by its user id, which is why another user needs a rule of its own.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir="
                   + QFile::encodeName(m_folder.path())
                   + "</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   + (otherUser.isEmpty() ? QByteArray() : "<allow user=\"" + otherUser.toUtf8() + "\"/>")
                   + "</policy></busconfig>\n");
        // Closing flushes the text to disk before the daemon reads it.
        file.close();
        // The other user reaches the socket through the folder.
        if (!otherUser.isEmpty()
            && !QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                           | QFile::ExeGroup | QFile::ExeOther))
            return fail(QStringLiteral("the bus's folder cannot be opened to %1").arg(otherUser));
        // Without forking, the daemon stays the process that QProcess tracks and can end; the
        // address goes to descriptor 1, the output read below.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return fail(m_daemon.errorString());
        // Output may arrive in parts, so this waits for a whole line, up to ten seconds for each
        // part; a daemon that exits early also ends the wait as a failure.
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(10000))
                return fail(QStringLiteral("dbus-daemon printed no address"));
        }
        m_address = m_daemon.readLine().trimmed();
        return !m_address.isEmpty() || fail(QStringLiteral("dbus-daemon printed an empty address"));
    }

    const QByteArray &address() const { return m_address; }
    const QString &error() const { return m_error; }

private:
    // Returns false so that a caller can record the reason and leave in one statement.
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QByteArray m_address;
    QString m_error;
};
