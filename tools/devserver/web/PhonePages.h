#pragma once

#include <QHttpServerResponse>

class QHttpServer;
class QHttpServerRequest;

namespace devserver {

class AccountStore;
class MessagingServer;
class WebGuard;

// The phone simulator: read what was sent to a mobile number and answer as
// that phone; the answer reaches the signed-in client as "H:". Served only
// when the stand-in is started for development (--phone-simulator), and only
// to this machine.
class PhonePages
{
public:
    PhonePages(AccountStore &store, MessagingServer &messaging, const WebGuard &guard);
    void addRoutes(QHttpServer &server);

private:
    QHttpServerResponse phone(const QHttpServerRequest &request);
    QString numberList() const;

    AccountStore &m_store;
    MessagingServer &m_messaging;
    const WebGuard &m_guard;
};

} // namespace devserver
