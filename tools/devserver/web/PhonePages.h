#pragma once

#include <QHttpServerResponse>

class QHttpServer;
class QHttpServerRequest;

namespace devserver {

class AccountStore;
class MessagingServer;

// The phone simulator: read what was sent to a mobile number and answer as
// that phone; the answer reaches the signed-in client as "H:".
class PhonePages
{
public:
    PhonePages(AccountStore &store, MessagingServer &messaging);
    void addRoutes(QHttpServer &server);

private:
    QHttpServerResponse phone(const QHttpServerRequest &request);
    QString numberList() const;

    AccountStore &m_store;
    MessagingServer &m_messaging;
};

} // namespace devserver
