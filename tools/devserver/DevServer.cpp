#include "DevServer.h"

#include "AccountStore.h"
#include "Database.h"
#include "DemoUpdate.h"
#include "MessagingServer.h"
#include "StorageWriter.h"
#include "StoreFile.h"
#include "web/WebHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSysInfo>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

const QString databaseFileName = u"devserver.sqlite"_s;
// The data file of earlier versions, imported once into a new database.
const QString jsonFileName = u"devserver.json"_s;
const QString demoResource = u":/devserver/demo/devserver.json"_s;
const QString notificationChannel = u"brastovel_devserver"_s;

// The client's own version: an ordinary start finds no update.
const QByteArray defaultManifest = QByteArrayLiteral("1.0.1.2,\r\n");

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create the folder " + path.toStdString());
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The data folder holds the password hashes: other users of the machine may
// not even list it, whatever the umask or an earlier version left.
void makePrivateFolder(const QString &path)
{
    makeFolder(path);
    if (!QFile::setPermissions(path, ownerOnly | QFileDevice::ExeOwner))
        throw std::runtime_error("cannot make the folder " + path.toStdString() + " private to its owner");
}

DatabaseLocation location(const DevServerOptions &options)
{
    return {QDir(options.dataFolder).filePath(databaseFileName), options.databaseUrl};
}

// Opens the database, migrates it and reads it whole.
DevData loadData(const DevServerOptions &options)
{
    const QString json = QDir(options.dataFolder).filePath(jsonFileName);
    const bool hasJson = QFile::exists(json);
    Database db(location(options));
    const int found = db.migrate([&] { return StoreFile::load(hasJson ? json : demoResource); });
    // Imported once: a later start must not import it again over newer data.
    if (found == 0 && hasJson
        && (!QFile::rename(json, json + u".imported"_s) || !QFile::setPermissions(json + u".imported"_s, ownerOnly)))
        throw std::runtime_error("imported " + json.toStdString() + " but cannot rename it or make it private");
    return db.load();
}

QDateTime timeInFile(const QString &path)
{
    QFile file(path);
    QDateTime time;
    if (file.open(QIODevice::ReadOnly) && file.size() < 100)
        time = QDateTime::fromString(QString::fromLatin1(file.readAll()).trimmed(), Qt::ISODate);
    return time.isValid() ? time : QDateTime::currentDateTime();
}

void writeDefaultManifest(const QString &path)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(defaultManifest) < 0 || !out.commit())
        throw std::runtime_error("cannot create " + path.toStdString());
}

} // namespace

DevServer::DevServer(const DevServerOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    if (m_options.updateFolder.isEmpty())
        m_options.updateFolder = QDir(m_options.dataFolder).filePath(u"update"_s);
    makePrivateFolder(m_options.dataFolder);
    makeFolder(m_options.updateFolder);
    const QString manifest = QDir(m_options.updateFolder).filePath(u"filelist.txt"_s);
    if (m_options.offerUpdate)
        DemoUpdate::write(m_options.updateFolder, m_options.updaterProgram);
    else if (!QFile::exists(manifest) || DemoUpdate::isDemoManifest(manifest))
        writeDefaultManifest(manifest); // an update offered earlier is withdrawn

    DevData data = loadData(m_options);
    m_writer = std::make_unique<StorageWriter>(location(m_options));
    m_store = std::make_unique<AccountStore>(std::move(data), *m_writer);
    m_messaging = new MessagingServer(*m_store, this);
    m_messaging->setPingInterval(m_options.pingIntervalMs);
    if (!m_options.clockFile.isEmpty())
        m_messaging->setClock([file = m_options.clockFile] { return timeInFile(file); });
    m_web = new WebHost(*m_store, *m_messaging, m_options.updateFolder, m_options.phoneSimulator, this);
}

DevServer::~DevServer()
{
    // The servers refer to the store, the store to the writer and the reader:
    // end them in that order; the writer stores what is still queued before
    // it ends.
    delete m_web;
    delete m_messaging;
    m_store.reset();
    m_writer.reset();
    m_reader.reset();
}

void DevServer::exportData(const DevServerOptions &options, const QString &file)
{
    const DatabaseLocation where = location(options);
    if (!where.isPostgres() && !QFile::exists(where.sqliteFile))
        throw std::runtime_error("no database in " + options.dataFolder.toStdString());
    Database db(where);
    QSaveFile out(file);
    // It holds the password hashes.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(ownerOnly) || out.write(StoreFile::toJson(db.load())) < 0
        || !out.commit())
        throw std::runtime_error("cannot write " + file.toStdString());
}

void DevServer::start()
{
    if (!m_messaging->listen(m_options.messagingPort))
        throw std::runtime_error("cannot listen on messaging port " + std::to_string(m_options.messagingPort));
    if (!m_web->listen(m_options.httpPort))
        throw std::runtime_error("cannot listen on HTTP port " + std::to_string(m_options.httpPort));
    if (!m_options.databaseUrl.isEmpty())
        joinSharedDatabase();
}

void DevServer::joinSharedDatabase()
{
    m_reader = std::make_unique<Database>(location(m_options));
    QSqlDriver *driver = m_reader->connection().driver();
    if (!driver->subscribeToNotification(notificationChannel))
        throw std::runtime_error("cannot listen for the other servers' notifications: "
                                 + driver->lastError().text().toStdString());
    connect(driver, &QSqlDriver::notification, m_messaging,
            [messaging = m_messaging](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) {
                messaging->notified(payload.toString());
            });
    // Stable across restarts of the same server, so it can clear what an
    // earlier run of it left behind.
    const QString instance = u"%1:%2"_s.arg(QSysInfo::machineHostName()).arg(m_messaging->port());
    m_store->share(*m_reader, notificationChannel, instance);
}

quint16 DevServer::messagingPort() const
{
    return m_messaging->port();
}

quint16 DevServer::httpPort() const
{
    return m_web->port();
}

QString DevServer::database() const
{
    if (m_options.databaseUrl.isEmpty())
        return location(m_options).sqliteFile;
    return QUrl(m_options.databaseUrl).toString(QUrl::RemovePassword);
}

void DevServer::waitUntilStored()
{
    m_store->commit();
    m_writer->waitUntilWritten();
}

QString DevServer::updateFolder() const
{
    return m_options.updateFolder;
}

} // namespace devserver
