/*
 * Sets up a private PostgreSQL cluster in a temporary folder by running the installed command-line
 * programs. start() goes through initdb, pg_ctl and createdb in that order, each needing the one
 * before, and the destructor stops the server. All of them go through run(), which reports success
 * as an empty string and failure as text, and the public calls pass that convention on.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <unistd.h>

using namespace Qt::StringLiterals;

PostgresServer::~PostgresServer()
{
    // Immediate mode skips the orderly shutdown, which is fine for a cluster that is thrown away.
    if (m_started)
        run(u"pg_ctl"_s, {u"-D"_s, dataFolder(), u"-m"_s, u"immediate"_s, u"stop"_s});
}

QString PostgresServer::binaries()
{
    const QStringList versions =
        QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Walks the names from the last to the first: with 15 and 16 present, 16 is tried first, and
    // 15 is used if 16 lacks initdb or pg_ctl.
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = u"/usr/lib/postgresql/%1/bin"_s.arg(*it);
        if (QFile::exists(bin + u"/initdb"_s) && QFile::exists(bin + u"/pg_ctl"_s))
            return bin;
    }
    return {};
}

QString PostgresServer::start()
{
    m_bin = binaries();
    if (m_bin.isEmpty())
        return u"the PostgreSQL server programs are not installed"_s;
    if (!m_folder.isValid())
        return u"no temporary folder"_s;
    // PostgreSQL refuses to run as root, so run() switches to nobody in that case, and that user
    // must own the folder to create the cluster in it.
    if (::geteuid() == 0 && ::chown(qPrintable(m_folder.path()), 65534, 65534) != 0)
        return u"cannot hand the folder to nobody"_s;
    QTcpServer probe;
    // Listening on port 0 finds a free port; the probe is closed so that PostgreSQL can bind that
    // number.
    probe.listen(QHostAddress::LocalHost, 0);
    m_port = probe.serverPort();
    probe.close();
    QString error = run(u"initdb"_s, {u"-D"_s, dataFolder(), u"-A"_s, u"trust"_s, u"-U"_s, u"brastovel"_s, u"-E"_s,
                                      u"UTF8"_s, u"--no-sync"_s});
    if (!error.isEmpty())
        return error;
    // -w makes pg_ctl return only when the server accepts connections, which createdb below relies
    // on. -k puts the Unix socket in the temporary folder instead of the system's default place.
    error = run(u"pg_ctl"_s,
                {u"-D"_s, dataFolder(), u"-l"_s, m_folder.filePath(u"log"_s), u"-w"_s, u"-o"_s,
                 u"-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=50"_s.arg(m_port).arg(
                     m_folder.path()),
                 u"start"_s});
    if (!error.isEmpty())
        return error;
    // Set before createdb runs, so the destructor stops the server even if creating the database
    // fails.
    m_started = true;
    return run(u"createdb"_s,
               {u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(m_port), u"-U"_s, u"brastovel"_s, u"brastovel"_s});
}

QString PostgresServer::url() const
{
    return u"postgresql://brastovel@127.0.0.1:%1/brastovel"_s.arg(m_port);
}

QString PostgresServer::sql(const QString &statement)
{
    // ON_ERROR_STOP makes psql exit with a nonzero status on a failed statement, which run() turns
    // into error text. Rows from a query are not returned.
    return run(u"psql"_s, {u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(m_port), u"-U"_s, u"brastovel"_s, u"-v"_s,
                           u"ON_ERROR_STOP=1"_s, u"-c"_s, statement, u"brastovel"_s});
}

QString PostgresServer::dataFolder() const
{
    return m_folder.filePath(u"data"_s);
}

QString PostgresServer::run(const QString &name, const QStringList &arguments)
{
    QProcess process;
    // The folder is one that nobody can enter; the test's own directory may be closed to that
    // user.
    process.setWorkingDirectory(m_folder.path());
    const QString binary = m_bin + u'/' + name;
    if (::geteuid() == 0)
        process.start(u"runuser"_s, QStringList{u"-u"_s, u"nobody"_s, u"--"_s, binary} + arguments);
    else
        process.start(binary, arguments);
    // A program that could not be started also fails waitForFinished(). The name in front keeps
    // the result non-empty even when standard error is, so it cannot pass for success.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return name + u": "_s + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}
