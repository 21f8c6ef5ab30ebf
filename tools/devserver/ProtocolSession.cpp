#include "ProtocolSession.h"

#include "AccountStore.h"
#include "ListLines.h"
#include "MessagingServer.h"
#include "MobileNumber.h"
#include "PasswordHash.h"
#include "WireText.h"

#include "common/Cp949.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// How long a shut-out client may take to answer "LY:" before it is cut off.
constexpr int shutOutGraceMs = 5000;

// Result codes of a contact addition.
const QByteArray registered = QByteArrayLiteral("0");
const QByteArray confirmWithNumber = QByteArrayLiteral("10");
const QByteArray restricted = QByteArrayLiteral("11");
const QByteArray overLimit = QByteArrayLiteral("12");
const QByteArray badNumber = QByteArrayLiteral("20");
const QByteArray badConfirmation = QByteArrayLiteral("21");

const QString listSeparators = u",/"_s;
const QString groupSeparators = u"/"_s;

// Splits at the first separator; without one, all is head and tail is empty.
std::pair<QByteArray, QByteArray> splitFirst(const QByteArray &text, char separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return {text, QByteArray()};
    return {text.left(at), text.mid(at + 1)};
}

} // namespace

ProtocolSession::ProtocolSession(QTcpSocket *socket, MessagingServer &server, AccountStore &store, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_server(server)
    , m_store(store)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &ProtocolSession::readLines);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { Q_EMIT finished(this); });
}

void ProtocolSession::sendLine(const QByteArray &line)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(line + QByteArrayLiteral("\r\n"));
}

void ProtocolSession::shutOut()
{
    sendLine(QByteArrayLiteral("close"));
    m_userid.clear();
    m_listed = false;
    m_completed = false;
    QTimer::singleShot(shutOutGraceMs, this, [this] { m_socket->disconnectFromHost(); });
}

void ProtocolSession::readLines()
{
    const QList<QByteArray> lines = m_framer.append(m_socket->readAll());
    for (const QByteArray &line : lines) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        handleLine(line);
    }
    if (m_framer.overflowed())
        m_socket->abort();
}

void ProtocolSession::handleLine(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return; // "pong" and anything else without a payload needs no answer
    const QByteArray command = line.left(colon + 1);
    const QByteArray payload = line.mid(colon + 1);
    try {
        if (command == "LO:")
            signIn(payload);
        else if (command == "LX:" || command == "LY:")
            signOut();
        else if (!signedInAccount())
            return; // everything else needs a sign-in
        else if (command == "GC:")
            sendGroups();
        else if (command == "AC:")
            sendContacts();
        else if (command == "RC:")
            sendRecharge();
        else if (command == "H:")
            message(payload);
        else if (command == "PS:")
            groupSend(payload, false);
        else if (command == "PP:")
            groupSend(payload, true);
        else if (command == "UN:")
            addContact(payload);
        else if (command == "UK:")
            confirmContact(payload);
        else if (command == "UM:")
            changeContact(payload);
        else if (command == "UD:")
            deleteContact(payload);
        else if (command == "GA:")
            addGroup(payload);
        else if (command == "GM:")
            renameGroup(payload);
        else if (command == "GD:")
            deleteGroup(payload);
        else if (command == "GS:")
            moveContact(payload);
    } catch (const std::exception &) {
        // A malformed line (a number that is not one, bytes that are not code
        // page 949) is dropped like an unknown one.
    }
}

Account *ProtocolSession::signedInAccount()
{
    return m_userid.isEmpty() ? nullptr : m_store.account(m_userid);
}

void ProtocolSession::signIn(const QByteArray &payload)
{
    if (!m_userid.isEmpty()) {
        m_server.signedOut(this);
        m_userid.clear();
        m_listed = false;
        m_completed = false;
    }
    // Both fields may hold commas: the user id is the first prefix that names an account.
    Account *account = nullptr;
    QByteArray password;
    for (qsizetype at = payload.indexOf(','); at >= 0 && !account; at = payload.indexOf(',', at + 1)) {
        try {
            account = m_store.account(WireText::decode(payload.left(at)));
            password = payload.mid(at + 1);
        } catch (const std::exception &) {
        }
    }
    if (!account) {
        sendLine(QByteArrayLiteral("R:nus"));
        return;
    }
    if (!PasswordHash::verify(account->passwordHash, password)) {
        sendLine(QByteArrayLiteral("R:npass"));
        return;
    }
    m_userid = account->userid;
    m_server.signedIn(this);
    sendLine(QByteArrayLiteral("R:ak"));
}

void ProtocolSession::sendGroups()
{
    sendLine(ListLines::groups(*signedInAccount()));
}

void ProtocolSession::sendContacts()
{
    sendLine(ListLines::contacts(*signedInAccount()));
    m_listed = true;
}

void ProtocolSession::sendRecharge()
{
    sendLine(QByteArrayLiteral("RV:") + QByteArray::number(signedInAccount()->recharge));
    if (m_listed && !m_completed) {
        m_completed = true;
        m_server.signInCompleted(this);
    }
}

void ProtocolSession::message(const QByteArray &payload)
{
    Account &account = *signedInAccount();
    const auto [key, text] = splitFirst(payload, ':');
    const ContactRecord *contact = m_store.contactByPort(account, WireText::decode(key));
    if (!contact)
        return;
    const QString phone = contact->phone;
    m_store.charge(account, 1);
    m_server.deliver(account, phone, text);
}

void ProtocolSession::groupSend(const QByteArray &payload, bool reserved)
{
    Account &account = *signedInAccount();
    const auto [head, rest] = splitFirst(payload, ':');
    const auto [sender, recipientList] = splitFirst(head, ',');
    if (recipientList.isEmpty())
        return;
    const QStringList recipients = WireText::decode(recipientList).split(QLatin1Char(','));
    ReservedSend send;
    if (reserved) {
        const auto [time, text] = splitFirst(rest, ':');
        send.sender = WireText::decode(sender);
        send.recipients = recipients;
        send.time = WireText::decode(time);
        send.text = Cp949::decodeLenient(text).replace(u"{}"_s, u"\n"_s);
    }
    // Charged at acceptance, one per recipient, also for a send that waits.
    m_store.charge(account, static_cast<int>(recipients.size()));
    if (reserved)
        m_server.reserve(account, send);
    else
        m_server.deliverToRecipients(account, recipients, rest);
    sendLine(QByteArrayLiteral("R:ak"));
}

void ProtocolSession::addContact(const QByteArray &payload)
{
    Account &account = *signedInAccount();
    const auto [nation, rest] = splitFirst(payload, ',');
    const auto [phoneBytes, nicknameBytes] = splitFirst(rest, ',');
    const QString phone = WireText::decode(phoneBytes);
    const QString nickname = WireText::listField(WireText::decode(nicknameBytes), listSeparators);
    const DevData &data = m_store.data();
    if (nation != "82" || !isMobileNumber(phone)) {
        sendLine(QByteArrayLiteral("P:") + badNumber);
    } else if (data.restrictedNumbers.contains(phone)) {
        sendLine(QByteArrayLiteral("P:") + restricted);
    } else if (data.fullNumbers.contains(phone) || account.contacts.size() >= data.maxContacts) {
        sendLine(QByteArrayLiteral("P:") + overLimit);
    } else if (data.confirmNumbers.contains(phone)) {
        m_pending = {phone, nickname, m_store.newVirtualNumber()};
        m_store.addPhoneMessage(phone, {true, account.userid, QDateTime::currentDateTime().toString(Qt::ISODate),
                                        u"[Brastovel] %1님이 메신저에 등록하였습니다. 가상번호 %2"_s.arg(
                                            account.userid, m_pending.virtualNumber)});
        sendLine(QByteArrayLiteral("P:") + confirmWithNumber + ',' + WireText::encode(m_pending.virtualNumber));
    } else {
        registerContact(account, nickname, phone, m_store.newVirtualNumber());
    }
}

void ProtocolSession::confirmContact(const QByteArray &payload)
{
    const auto [phone, virtualNumber] = splitFirst(payload, ',');
    if (m_pending.phone.isEmpty() || WireText::decode(phone) != m_pending.phone
        || WireText::decode(virtualNumber) != m_pending.virtualNumber) {
        sendLine(QByteArrayLiteral("P:") + badConfirmation);
        return;
    }
    const PendingAddition pending = m_pending;
    m_pending = {};
    registerContact(*signedInAccount(), pending.nickname, pending.phone, pending.virtualNumber);
}

void ProtocolSession::registerContact(Account &account, const QString &nickname, const QString &phone,
                                      const QString &virtualNumber)
{
    const ContactRecord contact = m_store.addContact(account, nickname, phone, virtualNumber);
    sendLine(QByteArrayLiteral("P:") + registered + ',' + WireText::encode(contact.userPort));
}

void ProtocolSession::changeContact(const QByteArray &payload)
{
    const auto [port, rest] = splitFirst(payload, ',');
    const auto [phone, nickname] = splitFirst(rest, ',');
    m_store.updateContact(*signedInAccount(), WireText::decode(port),
                          WireText::listField(WireText::decode(phone), listSeparators),
                          WireText::listField(WireText::decode(nickname), listSeparators));
}

void ProtocolSession::deleteContact(const QByteArray &payload)
{
    m_store.deleteContact(*signedInAccount(), WireText::decode(payload));
}

void ProtocolSession::addGroup(const QByteArray &payload)
{
    const int number =
        m_store.addGroup(*signedInAccount(), WireText::listField(WireText::decode(payload), groupSeparators));
    sendLine(QByteArrayLiteral("GG:") + QByteArray::number(number));
}

void ProtocolSession::renameGroup(const QByteArray &payload)
{
    const auto [number, name] = splitFirst(payload, ',');
    m_store.renameGroup(*signedInAccount(), strToInt(number),
                        WireText::listField(WireText::decode(name), groupSeparators));
}

void ProtocolSession::deleteGroup(const QByteArray &payload)
{
    m_store.deleteGroup(*signedInAccount(), strToInt(payload));
}

void ProtocolSession::moveContact(const QByteArray &payload)
{
    const auto [number, port] = splitFirst(payload, ',');
    m_store.moveContact(*signedInAccount(), strToInt(number), WireText::decode(port));
}

void ProtocolSession::signOut()
{
    if (!m_userid.isEmpty())
        m_server.signedOut(this);
    m_userid.clear();
    m_listed = false;
    m_completed = false;
    m_socket->disconnectFromHost();
}

} // namespace devserver
