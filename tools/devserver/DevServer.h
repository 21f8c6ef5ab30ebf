#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace devserver {

class AccountStore;
class MessagingServer;
class WebHost;

struct DevServerOptions
{
    quint16 messagingPort = 8000;
    quint16 httpPort = 8080;
    QString dataFolder;   // holds devserver.json; the demo data is copied in on first start
    QString updateFolder; // empty: "update" inside the data folder
    int pingIntervalMs = 20000;
    bool offerUpdate = false; // put a signed newer version into the update folder
    QString updaterProgram;   // the tarnwick binary that update ships
    // Tests: a file holding the present time (ISO 8601, local) for the
    // reserved sends, read at each look; the system clock while it holds none.
    QString clockFile;
};

// The whole stand-in: data folder, messaging port and HTTP port.
class DevServer : public QObject
{
    Q_OBJECT
public:
    // Prepares the data and update folders and loads the data file; throws
    // std::runtime_error when that fails.
    explicit DevServer(const DevServerOptions &options, QObject *parent = nullptr);
    ~DevServer() override;

    // Opens both ports; throws std::runtime_error when one is taken.
    void start();

    quint16 messagingPort() const;
    quint16 httpPort() const;
    QString dataFile() const;
    QString updateFolder() const;

private:
    DevServerOptions m_options;
    std::unique_ptr<AccountStore> m_store;
    MessagingServer *m_messaging;
    WebHost *m_web;
};

} // namespace devserver
