#pragma once

#include "AccountPages.h"
#include "MessengerPages.h"
#include "PhonePages.h"
#include "UpdateFolder.h"
#include "WebGuard.h"

#include <QHttpServer>
#include <QObject>

class QTcpServer;

namespace devserver {

class AccountStore;
class MessagingServer;

// The HTTP port: the web host's pages, the ring tones, the phone simulator
// (when asked for) and the update host's folder.
class WebHost : public QObject
{
    Q_OBJECT
public:
    WebHost(AccountStore &store, MessagingServer &messaging, const QString &updateFolder, bool phoneSimulator,
            QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. False when the port is taken.
    bool listen(quint16 port);
    quint16 port() const;

private:
    QHttpServer m_http;
    QTcpServer *m_tcp = nullptr;
    WebGuard m_guard;
    AccountPages m_accounts;
    MessengerPages m_messenger;
    PhonePages m_phone;
    UpdateFolder m_update;
};

} // namespace devserver
