/*
 * Accepts client connections, wraps each socket in a ProtocolSession and moves texts between
 * accounts, phone inboxes and sessions. m_sessions holds the open connections, m_signedIn at most
 * one of them per user id; a session enters it through signedIn and leaves it through signedOut, a
 * newer sign-in or a notification. A user's texts go through deliver, whether sent directly, to a
 * group or by the timer that looks for due reserved sends. Servers sharing the database tell each
 * other of sign-ins through m_store.announce and notified.
 */
#include "MessagingServer.h"

#include "AccountStore.h"
#include "LineFields.h"
#include "LineFramer.h"
#include "MobileNumber.h"
#include "ProtocolSession.h"
#include "SignInGate.h"
#include "WireText.h"

#include "common/Cp949.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

} // namespace

MessagingServer::MessagingServer(AccountStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_server(new QTcpServer(this))
    , m_gate(new SignInGate(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &MessagingServer::acceptClients);
    connect(&m_pingTimer, &QTimer::timeout, this, &MessagingServer::pingAll);
    setPingInterval(20000);
    connect(&m_reservedTimer, &QTimer::timeout, this, &MessagingServer::carryOutDueSends);
    m_reservedTimer.start(1000);
}

bool MessagingServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 MessagingServer::port() const
{
    return m_server->serverPort();
}

void MessagingServer::setPingInterval(int milliseconds)
{
    m_pingTimer.start(milliseconds);
}

void MessagingServer::signedIn(ProtocolSession *session)
{
    ProtocolSession *older = m_signedIn.value(session->userid());
    m_signedIn.insert(session->userid(), session);
    // The newer session is already in the map: when the older one finishes later, signedOut no
    // longer finds it there and leaves the newer entry and the presence alone.
    if (older && older != session)
        older->shutOut();
    // A sign-in at one server shuts out the user's connection at the others.
    m_store.announce(u"signin %1 %2"_s.arg(m_store.instance(), session->userid()));
}

void MessagingServer::signedOut(ProtocolSession *session)
{
    // Only the session the map holds may clear the presence; one that was replaced or shut out,
    // its user id now empty, changes nothing.
    if (m_signedIn.value(session->userid()) == session) {
        m_signedIn.remove(session->userid());
        m_store.setPresence(session->userid(), false);
    }
}

void MessagingServer::signInCompleted(ProtocolSession *session)
{
    Account *account = m_store.account(session->userid());
    if (!account)
        return;
    // Both directions are told separately, as each side's contact list decides: the user may know
    // someone who does not know the user, and the port sent is the receiver's own key for the
    // contact.
    tellActive(*account, session);
    QStringList others = m_store.signedInElsewhere();
    for (ProtocolSession *other : std::as_const(m_signedIn))
        if (other != session && other->signInComplete())
            others.append(other->userid());
    for (const QString &userid : std::as_const(others))
        if (const Account *otherAccount = m_store.account(userid))
            if (const ContactRecord *knows = m_store.contactByPhone(*account, otherAccount->phone))
                session->sendLine(QByteArrayLiteral("active:") + WireText::encode(knows->userPort));
    m_store.setPresence(account->userid, true);
    m_store.announce(u"active %1 %2"_s.arg(m_store.instance(), account->userid));
    session->sendWaitingTexts();
}

void MessagingServer::tellActive(const Account &account, const ProtocolSession *except)
{
    for (ProtocolSession *other : std::as_const(m_signedIn)) {
        const Account *otherAccount = other == except ? nullptr : m_store.account(other->userid());
        if (!otherAccount || !other->signInComplete())
            continue;
        if (const ContactRecord *known = m_store.contactByPhone(*otherAccount, account.phone))
            other->sendLine(QByteArrayLiteral("active:") + WireText::encode(known->userPort));
    }
}

// Payloads read "texts userid" or "kind instance userid"; the user id is the rest of the payload,
// so it may hold spaces.
void MessagingServer::notified(const QString &payload)
{
    const QString kind = payload.section(QLatin1Char(' '), 0, 0);
    if (kind == u"texts") {
        const QString userid = payload.section(QLatin1Char(' '), 1);
        if (ProtocolSession *session = listedSession(userid); session && session->signInComplete())
            session->sendWaitingTexts();
        return;
    }
    const QString instance = payload.section(QLatin1Char(' '), 1, 1);
    const QString userid = payload.section(QLatin1Char(' '), 2);
    // This server has already acted on its own announcements; carrying them out again would, for
    // "signin", shut out the session that has just signed in.
    if (instance == m_store.instance() || userid.isEmpty())
        return;
    if (kind == u"account") {
        m_store.changedElsewhere(userid);
    } else if (kind == u"active") {
        if (const Account *account = m_store.account(userid))
            tellActive(*account, nullptr);
    } else if (kind == u"signin") {
        // Taken out of the map without setPresence(false), since the user is now signed in at the
        // server that sent the notification.
        if (ProtocolSession *older = m_signedIn.take(userid))
            older->shutOut();
    }
}

// Tries three places in turn: the session, if it has its contact list, then the account's waiting
// texts, then the phone inbox, which also takes the text when no account has the number, the
// receiver does not know the sender or the waiting texts are refused.
void MessagingServer::deliver(const Account &from, const QString &phone, const QByteArray &text)
{
    if (Account *to = m_store.accountByPhone(phone)) {
        const ContactRecord *sender = m_store.contactByPhone(*to, from.phone);
        if (sender) {
            QByteArray shown = text;
            const QByteArray line =
                QByteArrayLiteral("H:") + WireText::encode(sender->userPort) + ':' + shown.replace("{}", "<br>");
            if (ProtocolSession *session = listedSession(to->userid)) {
                session->sendText(line);
                return;
            }
            if (m_store.addWaitingText(to->userid, line, maxWaitingTexts))
                return;
        }
    }
    m_store.addPhoneMessage(phone, {true, from.userid, now(), Cp949::decodeLenient(text).replace(u"{}"_s, u"\n"_s)});
}

void MessagingServer::deliverToRecipients(const Account &from, const QStringList &recipients, const QByteArray &text)
{
    for (const QString &key : recipients) {
        const ContactRecord *contact = m_store.contactByPort(from, key);
        const QString phone = contact ? contact->phone : key;
        if (isMobileNumber(phone))
            deliver(from, phone, text);
    }
}

void MessagingServer::reserve(Account &from, const ReservedSend &send)
{
    m_store.addReserved(from, send);
    // Run at once instead of waiting for the next tick, so a time already past is served within
    // the same request.
    carryOutDueSends();
}

void MessagingServer::carryOutDueSends()
{
    const QDateTime now = m_clock();
    for (Account &account : m_store.accounts()) {
        for (qsizetype i = 0; i < account.reserved.size(); ++i) {
            const ReservedSend send = account.reserved[i];
            if (!send.sentAt.isEmpty())
                continue;
            const QDateTime due = LineFields::dueTime(send.time);
            // An invalid time falls through as due; so does a time equal to now, as only later
            // ones wait.
            if (due.isValid() && due > now)
                continue;
            // The claim comes before the delivery, so of several servers that find the send due
            // only the one whose claim succeeds delivers it.
            if (!m_store.claimReservedSend(account, i, now.toString(Qt::ISODate)))
                continue; // another server sharing the database carried it out
            // Reserved texts hold line breaks as newlines, while deliver expects "{}".
            deliverToRecipients(account, send.recipients,
                                WireText::encode(QString(send.text).replace(QLatin1Char('\n'), u"{}"_s)));
        }
    }
}

void MessagingServer::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

MessagingServer::PhoneAnswer MessagingServer::answerFromPhone(const QString &phone, const QString &userid,
                                                              const QString &text)
{
    Account *account = m_store.account(userid);
    if (!account)
        return PhoneAnswer::NoSuchUser;
    const ContactRecord *contact = m_store.contactByPhone(*account, phone);
    if (!contact)
        return PhoneAnswer::NotAContact;
    ProtocolSession *session = listedSession(userid);
    if (!session)
        return PhoneAnswer::NotSignedIn;
    QString wire = text;
    // CR LF goes first: replacing the LF alone would leave a CR in front of each "<br>".
    wire.replace(u"\r\n"_s, u"<br>"_s).replace(QLatin1Char('\n'), u"<br>"_s);
    const QByteArray line =
        QByteArrayLiteral("H:") + WireText::encode(contact->userPort) + ':' + WireText::encode(wire);
    if (line.size() > LineFramer::maxLine)
        return PhoneAnswer::TooLong;
    session->sendText(line);
    m_store.addPhoneMessage(phone, {false, userid, now(), text});
    return PhoneAnswer::Delivered;
}

void MessagingServer::acceptClients()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Lines are small and each is written whole: a line that follows one
        // not yet acknowledged must not wait for the client's delayed ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *session = new ProtocolSession(socket, *this, m_store, *m_gate, this);
        connect(session, &ProtocolSession::finished, this, &MessagingServer::sessionFinished);
        m_sessions.append(session);
    }
}

void MessagingServer::sessionFinished(ProtocolSession *session)
{
    // signedOut reads the session's user id, so it comes before the session is let go; deleteLater
    // is needed because the session's own signal led here.
    signedOut(session);
    m_sessions.removeOne(session);
    session->deleteLater();
}

void MessagingServer::pingAll()
{
    for (ProtocolSession *session : std::as_const(m_sessions))
        session->sendLine(QByteArrayLiteral("ping"));
}

ProtocolSession *MessagingServer::listedSession(const QString &userid) const
{
    ProtocolSession *session = m_signedIn.value(userid);
    // A signed-in session without its contact list counts as absent, so deliver keeps the text
    // until sendWaitingTexts sends it.
    return session && session->hasContactList() ? session : nullptr;
}

} // namespace devserver
