#pragma once

#include "DevServer.h"
#include "LineClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// A stand-in on free loopback ports with a small known data set in a
// temporary data folder:
//   alice / "alice-pw", phone 01020000001, recharge 50,
//     groups 1 가족, 2 Work; contacts 밥 (01020000002, port 501, group 1)
//     and Mom (01020000003, port 502, no group, phone only)
//   bob / "bob,pw", phone 01020000002, recharge 5, no groups,
//     contact 앨리스 (01020000001, port 601)
//   next user port 700, next virtual number 05070000007;
//   01030000010 asks for confirmation, 01030000011 is restricted,
//   01030000012 is over the limit.
class DevServerFixture
{
public:
    explicit DevServerFixture(int pingIntervalMs = 600000);

    void restart();
    // Ends the server (storing what it still holds); restart() starts it again.
    void stop() { m_server.reset(); }
    quint16 port() const { return m_server->messagingPort(); }
    quint16 httpPort() const { return m_server->httpPort(); }
    QString dataFolder() const { return m_dir.path(); }
    // What the stand-in has stored in its database, in the data file's format.
    QJsonObject dataOnDisk() const;
    // The present time for reserved sends from now on (the system clock until set).
    void setClock(const QDateTime &now);

    // Adds sends to an account's recharge count through the web host's page.
    void recharge(const QByteArray &userid, const QByteArray &password, int count);

    // Signs in and fetches both lists, so texts can be routed to this client.
    std::unique_ptr<LineClient> signedIn(const QByteArray &userid, const QByteArray &password);

private:
    QTemporaryDir m_dir;
    int m_pingIntervalMs;
    std::unique_ptr<devserver::DevServer> m_server;
};
