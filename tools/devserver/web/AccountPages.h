#pragma once

#include <QHttpServerResponse>

class QHttpServer;
class QHttpServerRequest;

namespace devserver {

class AccountStore;
struct Account;

// Sign-up, finding an account, recharging and the list of reserved sends.
// Pages that show or change an account ask for its password.
class AccountPages
{
public:
    explicit AccountPages(AccountStore &store);
    void addRoutes(QHttpServer &server);

private:
    QHttpServerResponse signUp(const QHttpServerRequest &request);
    QHttpServerResponse findAccount(const QHttpServerRequest &request);
    QHttpServerResponse recharge(const QHttpServerRequest &request);
    QHttpServerResponse reservedSends(const QHttpServerRequest &request);
    // The account when the user id and password of the form match one.
    Account *checkedAccount(const QString &userid, const QString &password);

    AccountStore &m_store;
};

} // namespace devserver
