#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace devserver {

class AccountStore;
class Database;
class MessagingServer;
class StorageWriter;
class WebHost;

struct DevServerOptions
{
    quint16 messagingPort = 8000;
    quint16 httpPort = 8080;
    QString dataFolder; // holds the SQLite database and, by default, the update folder
    // postgresql://…: the data lives there instead of the SQLite file.
    QString databaseUrl;
    QString updateFolder; // empty: "update" inside the data folder
    int pingIntervalMs = 20000;
    bool offerUpdate = false; // put a signed newer version into the update folder
    QString updaterProgram;   // the tarnwick binary that update ships
    // Tests: a file holding the present time (ISO 8601, local) for the
    // reserved sends, read at each look; the system clock while it holds none.
    QString clockFile;
    // Serve the phone simulator (/phone) to this machine: what phones
    // received, find-id answers among it, and answering as a phone. For
    // development only.
    bool phoneSimulator = false;
};

// The whole stand-in: data folder, messaging port and HTTP port.
class DevServer : public QObject
{
    Q_OBJECT
public:
    // Prepares the data and update folders, brings the database's schema up to
    // date (filling a new one from devserver.json in the data folder when
    // there is one, else from the demo data) and loads it; throws
    // std::runtime_error when that fails.
    explicit DevServer(const DevServerOptions &options, QObject *parent = nullptr);
    ~DevServer() override;

    // Writes the whole database (its server may be running) to file in the
    // data file's format, for a backup or to start another server from it;
    // throws std::runtime_error when that fails.
    static void exportData(const DevServerOptions &options, const QString &file);

    // Opens both ports; throws std::runtime_error when one is taken. With
    // PostgreSQL, also joins the servers sharing the database.
    void start();

    quint16 messagingPort() const;
    quint16 httpPort() const;
    // The SQLite file, or the PostgreSQL server and database (without password).
    QString database() const;
    // Blocks until every change so far is in the database.
    void waitUntilStored();
    QString updateFolder() const;

private:
    void joinSharedDatabase();

    DevServerOptions m_options;
    std::unique_ptr<StorageWriter> m_writer;
    std::unique_ptr<Database> m_reader; // PostgreSQL only: notifications and short reads
    std::unique_ptr<AccountStore> m_store;
    MessagingServer *m_messaging;
    WebHost *m_web;
};

} // namespace devserver
