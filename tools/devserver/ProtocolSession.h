#pragma once

#include "Database.h"
#include "LineFramer.h"
#include "SignInGate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;

namespace devserver {

class AccountStore;
class MessagingServer;
struct Account;

// One client connection: reads its lines, answers them and applies them to
// the signed-in account.
class ProtocolSession : public QObject
{
    Q_OBJECT
public:
    // Output a client has not read beyond this drops the client.
    static constexpr qint64 maxUnsentBytes = 1024 * 1024;
    // Wrong passwords one connection may send before it is dropped.
    static constexpr int maxFailedSignIns = 3;

    ProtocolSession(QTcpSocket *socket, MessagingServer &server, AccountStore &store, SignInGate &gate,
                    QObject *parent = nullptr);

    // Empty until the sign-in has been accepted.
    const QString &userid() const { return m_userid; }
    // True once the client has its contact list, so an "H:" can be routed by it.
    bool hasContactList() const { return m_listed; }
    // Signed in, lists fetched and the first recharge count sent.
    bool signInComplete() const { return m_completed; }

    void sendLine(const QByteArray &line);
    // A text for the signed-in user: after the kept ones still going out.
    void sendText(const QByteArray &line);
    // Sends the texts kept for the signed-in user, oldest first, as fast as
    // the client takes them; each is removed from storage once the socket
    // has taken it.
    void sendWaitingTexts();
    // Another sign-in of the same user took over: tell this client and let it go.
    void shutOut();

Q_SIGNALS:
    void finished(ProtocolSession *session);

private:
    void readLines();
    void handleLines();
    void handleLine(const QByteArray &line);
    // Ends the connection on the next turn of the event loop, never inside a
    // caller that is walking the list of sessions.
    void drop();
    Account *signedInAccount();

    void signIn(const QByteArray &payload);
    void passwordChecked(const QString &userid, SignInGate::Result result);
    void sendGroups();
    void sendContacts();
    void sendRecharge();
    void message(const QByteArray &payload);
    void groupSend(const QByteArray &payload, bool reserved);
    void addContact(const QByteArray &payload);
    void confirmContact(const QByteArray &payload);
    // Whether the contact list still fits in its line with this contact added.
    bool fitsWith(const Account &account, const QString &nickname, const QString &phone) const;
    void registerContact(Account &account, const QString &nickname, const QString &phone, const QString &virtualNumber);
    void changeContact(const QByteArray &payload);
    void deleteContact(const QByteArray &payload);
    void addGroup(const QByteArray &payload);
    void renameGroup(const QByteArray &payload);
    void deleteGroup(const QByteArray &payload);
    void moveContact(const QByteArray &payload);
    void signOut();
    void sendMoreWaitingTexts();
    void socketTook(qint64 bytes);
    void stopWaitingTexts();

    QTcpSocket *m_socket;
    MessagingServer &m_server;
    AccountStore &m_store;
    SignInGate &m_gate;
    LineFramer m_framer;
    QList<QByteArray> m_lines; // received, not yet handled
    bool m_checking = false;   // a password check is under way; later lines wait for it
    bool m_dropping = false;
    int m_failedSignIns = 0;
    QString m_userid;
    bool m_listed = false;
    bool m_completed = false; // the first recharge count after the lists went out

    // The addition waiting for its confirmation ("UK:").
    struct PendingAddition
    {
        QString phone;
        QString nickname;
        QString virtualNumber;
    };
    PendingAddition m_pending;

    // Kept texts on their way out: fetched from the store a batch at a time,
    // written while the socket holds little, removed once it has taken them.
    struct WaitingOut
    {
        qint64 id;
        qint64 end; // m_queuedBytes once the line is written
    };
    bool m_waitingMore = false; // the store may hold more for this user
    QList<WaitingText> m_waitingBatch;
    QList<WaitingOut> m_waitingWritten;
    qint64 m_waitingAfter = 0;       // the last kept text fetched
    QList<QByteArray> m_textsBehind; // live texts that came while kept ones went out
    qint64 m_textsBehindBytes = 0;
    qint64 m_queuedBytes = 0; // written to the socket so far
    qint64 m_takenBytes = 0;  // of which the system has taken
};

} // namespace devserver
