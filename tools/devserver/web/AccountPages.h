#pragma once

#include "SignInGate.h"
#include "WebGuard.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHttpServerResponse>

#include <functional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace devserver {

class AccountStore;
struct Account;

// Sign-up, finding an account, recharging and the list of reserved sends.
// Pages that show or change an account ask for its password; the pages that
// hash a password answer once the gate has done it on a thread of its own.
// A sign-up proves its phone number: the account is made only once the code
// sent to that phone's inbox is entered in the same browser session.
class AccountPages
{
public:
    // clock: the present time, for how long a sign-up's code holds.
    AccountPages(AccountStore &store, SignInGate &gate, const WebGuard &guard, std::function<QDateTime()> clock);
    void addRoutes(QHttpServer &server);

private:
    // The page for the account, or for a wrong user id or password (null).
    using AccountPage = std::function<QHttpServerResponse(Account *account)>;

    void signUp(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    // The page after the new password's hash is made (or could not be).
    // The page after the new password's hash is made (or could not be): the
    // code goes to the phone and the page asks for it.
    QHttpServerResponse hashed(SignInGate::Result result, const QString &hash, const WebGuard::Session &session,
                               const QString &token, const QString &userid, const QString &phone);
    QHttpServerResponse enterCode(const WebGuard::Session &session, const QString &token, const QString &code);
    QHttpServerResponse findAccount(const QHttpServerRequest &request);
    void recharge(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void reservedSends(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    QHttpServerResponse reservedSendsOf(const Account &account);
    // Answers with page once the password of userid is checked.
    void answerChecked(QHttpServerResponder &&responder, const WebGuard::Session &session, const QString &title,
                       const QString &userid, const QString &password, AccountPage page);

    AccountStore &m_store;
    SignInGate &m_gate;
    const WebGuard &m_guard;
    std::function<QDateTime()> m_clock;

    // Sign-ups waiting for their code, by browser session.
    struct PendingSignUp
    {
        QString userid;
        QString hash;
        QString phone;
        QString code;
        QDateTime until;
        int wrongCodes = 0;
    };
    QHash<QByteArray, PendingSignUp> m_pendingSignUps;
};

} // namespace devserver
