#include "DevServer.h"

#include "AccountStore.h"
#include "DemoUpdate.h"
#include "MessagingServer.h"
#include "web/WebHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

const QString dataFileName = u"devserver.json"_s;
const QString demoResource = u":/devserver/demo/devserver.json"_s;

// The client's own version: an ordinary start finds no update.
const QByteArray defaultManifest = QByteArrayLiteral("1.0.1.2,\r\n");

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create the folder " + path.toStdString());
}

void copyDemoData(const QString &target)
{
    QFile demo(demoResource);
    QSaveFile out(target);
    if (!demo.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(demo.readAll()) < 0
        || !out.commit())
        throw std::runtime_error("cannot create " + target.toStdString());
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
    makeFolder(m_options.dataFolder);
    if (!QFile::exists(dataFile()))
        copyDemoData(dataFile());
    makeFolder(m_options.updateFolder);
    const QString manifest = QDir(m_options.updateFolder).filePath(u"filelist.txt"_s);
    if (m_options.offerUpdate)
        DemoUpdate::write(m_options.updateFolder, m_options.updaterProgram);
    else if (!QFile::exists(manifest) || DemoUpdate::isDemoManifest(manifest))
        writeDefaultManifest(manifest); // an update offered earlier is withdrawn

    m_store = std::make_unique<AccountStore>(dataFile());
    m_messaging = new MessagingServer(*m_store, this);
    m_messaging->setPingInterval(m_options.pingIntervalMs);
    if (!m_options.clockFile.isEmpty())
        m_messaging->setClock([file = m_options.clockFile] { return timeInFile(file); });
    m_web = new WebHost(*m_store, *m_messaging, m_options.updateFolder, this);
}

DevServer::~DevServer()
{
    // The servers refer to the store: end them first.
    delete m_web;
    delete m_messaging;
}

void DevServer::start()
{
    if (!m_messaging->listen(m_options.messagingPort))
        throw std::runtime_error("cannot listen on messaging port " + std::to_string(m_options.messagingPort));
    if (!m_web->listen(m_options.httpPort))
        throw std::runtime_error("cannot listen on HTTP port " + std::to_string(m_options.httpPort));
}

quint16 DevServer::messagingPort() const
{
    return m_messaging->port();
}

quint16 DevServer::httpPort() const
{
    return m_web->port();
}

QString DevServer::dataFile() const
{
    return QDir(m_options.dataFolder).filePath(dataFileName);
}

QString DevServer::updateFolder() const
{
    return m_options.updateFolder;
}

} // namespace devserver
