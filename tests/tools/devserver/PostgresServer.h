#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL server of its own in a temporary folder on a free loopback
// port, with the database "brastovel" of the user "brastovel" (no password,
// loopback only). PostgreSQL refuses to run as root, so as root its programs
// run as "nobody". Stopped when destroyed.
class PostgresServer
{
public:
    ~PostgresServer();

    // The folder of Debian's initdb and pg_ctl, newest version first; empty
    // when the postgresql package is not installed.
    static QString binaries();

    // Empty on success, otherwise what failed.
    QString start();
    QString url() const;
    // Runs one SQL statement in the database with psql; empty on success,
    // otherwise what failed.
    QString sql(const QString &statement);

private:
    QString dataFolder() const;
    QString run(const QString &name, const QStringList &arguments);

    QTemporaryDir m_folder;
    QString m_bin;
    quint16 m_port = 0;
    bool m_started = false;
};
