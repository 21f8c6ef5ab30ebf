#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpServer;

namespace devserver {

class AccountStore;
class ProtocolSession;
class SignInGate;
struct Account;
struct ReservedSend;

// The messaging port: accepts clients, keeps one signed-in connection per
// user, pings everyone and routes texts between users and phones.
class MessagingServer : public QObject
{
    Q_OBJECT
public:
    enum class PhoneAnswer { Delivered, NoSuchUser, NotAContact, NotSignedIn, TooLong };

    // Texts kept for one signed-out user; later ones go to the phone inbox.
    static constexpr int maxWaitingTexts = 1000;

    MessagingServer(AccountStore &store, QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. False when the port is taken.
    bool listen(quint16 port);
    quint16 port() const;
    void setPingInterval(int milliseconds);
    // Where every password of this server is checked or hashed, the web
    // pages' included, so that their limits count all attempts together.
    SignInGate &signInGate() { return *m_gate; }

    // A session's sign-in was accepted; an older connection of the user is shut out.
    void signedIn(ProtocolSession *session);
    void signedOut(ProtocolSession *session);
    // A session's sign-in is complete (its first recharge count was sent):
    // the users who know each other are told with "active:", and the texts
    // kept while the user was signed out follow, oldest first.
    void signInCompleted(ProtocolSession *session);

    // A text (code page 949, line breaks as "{}") from a user to a mobile number:
    // to the account with that number when it knows the sender (kept until
    // its next sign-in when it is signed out, up to maxWaitingTexts),
    // otherwise into the number's phone inbox.
    void deliver(const Account &from, const QString &phone, const QByteArray &text);

    // A group send's text (as for deliver) to each recipient: a key of one of
    // the sender's contacts stands for the contact's number, anything else
    // for itself; what is not a mobile number is skipped.
    void deliverToRecipients(const Account &from, const QStringList &recipients, const QByteArray &text);

    // Keeps a reserved send; it is carried out once the clock reaches its
    // time, at once when that time has passed or cannot be read.
    void reserve(Account &from, const ReservedSend &send);
    // Carries out every kept reserved send whose time has come; runs every second.
    void carryOutDueSends();
    // The present time as the reserved sends see it; the system clock unless set.
    void setClock(std::function<QDateTime()> clock);
    QDateTime currentTime() const { return m_clock(); }

    // A notification from a server sharing the database (this one included).
    void notified(const QString &payload);

    // A text typed in the phone simulator as the phone with this number.
    PhoneAnswer answerFromPhone(const QString &phone, const QString &userid, const QString &text);

private:
    void acceptClients();
    void sessionFinished(ProtocolSession *session);
    void pingAll();
    ProtocolSession *listedSession(const QString &userid) const;
    // Tells the complete sessions here that know the user that it is signed in.
    void tellActive(const Account &account, const ProtocolSession *except);

    AccountStore &m_store;
    QTcpServer *m_server;
    SignInGate *m_gate;
    QTimer m_pingTimer;
    QTimer m_reservedTimer;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTime;
    QList<ProtocolSession *> m_sessions;
    QHash<QString, ProtocolSession *> m_signedIn;
};

} // namespace devserver
