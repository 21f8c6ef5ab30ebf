/*
 * Speaks the line protocol with one client: readLines cuts the socket's bytes into lines,
 * handleLine runs one request per line, and answers leave through sendLine, which limits how much
 * the client may leave unread. A sign-in runs through signIn, the gate's check and
 * passwordChecked, while lines already cut wait in m_lines. Texts kept in the store are sent in
 * batches as the socket takes them and removed only once taken; live texts queue behind them to
 * keep the order. A sign-in is complete only after AC: and then RC:.
 */
#include "ProtocolSession.h"

#include "AccountStore.h"
#include "LineFields.h"
#include "ListLines.h"
#include "MessagingServer.h"
#include "MobileNumber.h"
#include "WireText.h"

#include "common/Cp949.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// How long a shut-out client may take to answer "LY:" before it is cut off.
constexpr int shutOutGraceMs = 5000;
// Bytes taken from the socket at a time: a client that floods is slowed down
// by TCP instead of filling the server's memory.
constexpr qint64 readChunk = 64 * 1024;
// Kept texts are written while the socket holds less than this, far below
// the output a client may leave unread.
constexpr qint64 waitingPaceBytes = 64 * 1024;
// Kept texts fetched from the store at a time.
constexpr int waitingBatch = 100;

// Result codes of a contact addition.
const QByteArray registered = QByteArrayLiteral("0");
const QByteArray confirmWithNumber = QByteArrayLiteral("10");
const QByteArray restricted = QByteArrayLiteral("11");
const QByteArray overLimit = QByteArrayLiteral("12");
const QByteArray badNumber = QByteArrayLiteral("20");
const QByteArray badConfirmation = QByteArrayLiteral("21");

// A name or number with a list separator, or one that would make a list
// line longer than a client reads, is refused; "R:n" is the protocol's
// refusal, "P:" carries it for an addition.
const QByteArray refusedField = QByteArrayLiteral("R:nfield");
const QByteArray refusedLength = QByteArrayLiteral("R:nlong");
const QByteArray refusedAddition = QByteArrayLiteral("22");
// A group send covering no recipient at all.
const QByteArray refusedCount = QByteArrayLiteral("R:ncount");

// A group send goes to at most this many recipients.
constexpr int maxGroupRecipients = 1000;
// A client sends a text while its count is above this; the count goes no lower.
constexpr int lowestRecharge = -10;

using LineFields::splitFirst;

} // namespace

ProtocolSession::ProtocolSession(QTcpSocket *socket, MessagingServer &server, AccountStore &store, SignInGate &gate,
                                 QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_server(server)
    , m_store(store)
    , m_gate(gate)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(readChunk);
    connect(m_socket, &QTcpSocket::readyRead, this, &ProtocolSession::readLines);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ProtocolSession::socketTook);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { Q_EMIT finished(this); });
}

void ProtocolSession::sendLine(const QByteArray &line)
{
    if (m_dropping || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_socket->bytesToWrite() + line.size() + 2 > maxUnsentBytes) {
        drop(); // it does not read what it is sent
        return;
    }
    m_socket->write(line + QByteArrayLiteral("\r\n"));
    // Counts every byte queued, CR LF included, so that it can be compared with m_takenBytes; a
    // write to the socket that bypassed this method would put the two out of step.
    m_queuedBytes += line.size() + 2;
}

void ProtocolSession::sendText(const QByteArray &line)
{
    // While kept texts are still to be sent, a newer live one waits in m_textsBehind, since
    // sending it now would put it ahead of older ones.
    if (m_waitingMore || !m_waitingBatch.isEmpty()) {
        m_textsBehindBytes += line.size() + 2;
        if (m_textsBehindBytes > maxUnsentBytes)
            drop(); // as for output it does not read
        else
            m_textsBehind.append(line);
    } else
        sendLine(line);
}

void ProtocolSession::sendWaitingTexts()
{
    // Goes on after m_waitingAfter, so a call made when another text was kept does not send again
    // what this sign-in has already had.
    m_waitingMore = true;
    sendMoreWaitingTexts();
}

void ProtocolSession::sendMoreWaitingTexts()
{
    // Stops as soon as the socket holds 64 KiB; socketTook calls again when some of it has gone,
    // so a long backlog is not put into memory at once.
    while (!m_userid.isEmpty() && !m_dropping && m_socket->bytesToWrite() < waitingPaceBytes) {
        if (m_waitingBatch.isEmpty() && m_waitingMore) {
            m_waitingBatch = m_store.waitingTexts(m_userid, m_waitingAfter, waitingBatch);
            // An empty batch is the only sign that the store has no more, so one further fetch
            // follows the last texts: 150 of them come as 100, 50 and 0.
            m_waitingMore = !m_waitingBatch.isEmpty();
        }
        if (m_waitingBatch.isEmpty()) {
            m_textsBehindBytes = 0;
            for (const QByteArray &line : std::exchange(m_textsBehind, {}))
                sendLine(line);
            return;
        }
        const WaitingText text = m_waitingBatch.takeFirst();
        m_waitingAfter = text.id;
        sendLine(text.line);
        // Notes where the text ends in the count of queued bytes; sendLine has to come first, as
        // it adds the text's own bytes.
        m_waitingWritten.append({text.id, m_queuedBytes});
    }
}

// bytesWritten reports what the system took, not what the client read. With two kept texts that
// end at 600 and 700, a taken count of 650 frees the first only; the id of the last one freed is
// then passed to the store.
void ProtocolSession::socketTook(qint64 bytes)
{
    m_takenBytes += bytes;
    qint64 taken = 0;
    while (!m_waitingWritten.isEmpty() && m_waitingWritten.first().end <= m_takenBytes)
        taken = m_waitingWritten.takeFirst().id;
    if (taken > 0 && !m_userid.isEmpty()) {
        m_store.removeWaitingTexts(m_userid, taken);
        // This runs from a socket signal, outside handleLine, so the commit there does not cover
        // the removal.
        m_store.commit();
    }
    sendMoreWaitingTexts();
}

// Kept texts not yet taken stay kept for the next sign-in; live ones, kept
// nowhere, still go out.
void ProtocolSession::stopWaitingTexts()
{
    // Forgetting the written texts keeps socketTook from removing any under a later sign-in on
    // this connection, and setting m_waitingAfter to 0 makes that sign-in start from the oldest
    // kept text.
    m_waitingMore = false;
    m_waitingBatch.clear();
    m_waitingWritten.clear();
    m_waitingAfter = 0;
    m_textsBehindBytes = 0;
    for (const QByteArray &line : std::exchange(m_textsBehind, {}))
        sendLine(line);
}

void ProtocolSession::drop()
{
    if (m_dropping)
        return;
    // From here on sending, reading and handling stop. The abort is queued because it can end the
    // session through the disconnected signal while callers of drop are still at work in it.
    m_dropping = true;
    QMetaObject::invokeMethod(
        this, [this] { m_socket->abort(); }, Qt::QueuedConnection);
}

void ProtocolSession::shutOut()
{
    // Live texts go out ahead of "close". The user id is cleared without signedOut, as the
    // server's map entry belongs to the newer connection or is already gone; LY: or the timer then
    // ends the connection.
    stopWaitingTexts();
    sendLine(QByteArrayLiteral("close"));
    m_userid.clear();
    m_listed = false;
    m_completed = false;
    QTimer::singleShot(shutOutGraceMs, this, [this] { m_socket->disconnectFromHost(); });
}

void ProtocolSession::readLines()
{
    if (m_checking || m_dropping)
        return; // taken up again once the check is done
    // Takes one chunk per call; handleLines asks for another when these lines are done and bytes
    // are left.
    m_lines += m_framer.append(m_socket->read(readChunk));
    if (m_framer.overflowed()) {
        m_socket->abort();
        return;
    }
    handleLines();
}

void ProtocolSession::handleLines()
{
    // Checked again for each line, since the one before may have started a password check, dropped
    // the client or closed the connection.
    while (!m_lines.isEmpty() && !m_checking && !m_dropping) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        handleLine(m_lines.takeFirst());
    }
    // More may have come while lines waited.
    if (m_lines.isEmpty() && !m_checking && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ProtocolSession::readLines, Qt::QueuedConnection);
}

void ProtocolSession::handleLine(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return; // "pong" and anything else without a payload needs no answer
    // For "H:5:hello" the command is "H:" and the payload "5:hello"; colons after the first belong
    // to the payload.
    const QByteArray command = line.left(colon + 1);
    const QByteArray payload = line.mid(colon + 1);
    try {
        // These come before the sign-in test: a client that was shut out has no user id any more
        // but still sends LY:.
        if (command == "LO:")
            signIn(payload);
        else if (command == "LX:" || command == "LY:")
            signOut();
        else if (!signedInAccount())
            return; // everything else needs a sign-in
        else if (!m_store.isCurrent(m_userid))
            return; // the store said why; acting on an old copy would lose changes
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
    m_store.commit(); // one transaction per request
}

// Looked up anew for each request; handlers dereference the result without a test because
// handleLine has already seen it to be non-null.
Account *ProtocolSession::signedInAccount()
{
    return m_userid.isEmpty() ? nullptr : m_store.account(m_userid);
}

void ProtocolSession::signIn(const QByteArray &payload)
{
    if (!m_userid.isEmpty()) {
        // Ends the previous sign-in even if the new one fails. signedOut looks the session up by
        // its user id, so it comes before the clear.
        m_server.signedOut(this);
        stopWaitingTexts();
        m_userid.clear();
        m_listed = false;
        m_completed = false;
    }
    // Both fields may hold commas: the user id is the first prefix that names an account.
    Account *account = nullptr;
    QByteArray password;
    // With "a,b,secret" the prefix "a" is tried first, then "a,b"; if "a" is an account, the
    // password is "b,secret". A prefix that cannot be decoded is passed over.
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
    // Holds back further lines until the result is in, so requests sent right behind LO: are not
    // ignored for lack of a sign-in.
    m_checking = true;
    const QString userid = account->userid;
    m_gate.check(this, m_socket->peerAddress(), userid, m_failedSignIns, account->passwordHash, password,
                 [this, userid](SignInGate::Result result) { passwordChecked(userid, result); });
}

void ProtocolSession::passwordChecked(const QString &userid, SignInGate::Result result)
{
    m_checking = false;
    switch (result) {
    case SignInGate::Result::Accepted:
        m_userid = userid;
        m_server.signedIn(this);
        sendLine(QByteArrayLiteral("R:ak"));
        break;
    case SignInGate::Result::WrongPassword:
        sendLine(QByteArrayLiteral("R:npass"));
        if (++m_failedSignIns >= maxFailedSignIns)
            m_socket->disconnectFromHost(); // the answer still goes out first
        break;
    case SignInGate::Result::TooMany:
        sendLine(QByteArrayLiteral("R:nbusy"));
        m_socket->disconnectFromHost();
        break;
    }
    // Goes on with the lines that waited for the check; after a disconnect the state test there
    // leaves them unhandled.
    handleLines();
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
    // RC: before AC: only gets the count. The first one after it completes the sign-in, and the
    // flag keeps later ones from announcing the user again.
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
    if (!ListLines::fitsAsDelivered(text)) {
        sendLine(refusedLength);
        return;
    }
    // With the limit at -10, a count of -9 still sends and one of -10 is refused.
    if (account.recharge <= lowestRecharge) {
        sendLine(refusedCount);
        return;
    }
    const QString phone = contact->phone;
    m_store.charge(account, 1);
    m_server.deliver(account, phone, text);
}

void ProtocolSession::groupSend(const QByteArray &payload, bool reserved)
{
    Account &account = *signedInAccount();
    // PS: carries "sender,recipient,recipient:text", PP: "sender,recipient,recipient:time:text".
    // The time has commas but no colon, so the first colon ends it and the text may hold more of
    // them.
    const auto [head, rest] = splitFirst(payload, ':');
    const auto [sender, recipientList] = splitFirst(head, ',');
    if (recipientList.isEmpty())
        return;
    QStringList recipients = WireText::decode(recipientList).split(QLatin1Char(','));
    const auto [time, reservedText] = splitFirst(rest, ':');
    if (!ListLines::fitsAsDelivered(reserved ? reservedText : rest)) {
        sendLine(refusedLength);
        return;
    }
    // Only as many recipients as the recharge count covers get the text, and
    // only they are charged.
    const int covered = qBound(0, account.recharge, qMin(int(recipients.size()), maxGroupRecipients));
    // A count of 3 covers the first 3 of 5 recipients; 0 or less covers none, though message still
    // sends down to its own lower limit.
    if (covered == 0) {
        sendLine(refusedCount);
        return;
    }
    // Cut by position, before the numbers are looked at: an entry that deliverToRecipients later
    // skips still takes up one of the count.
    recipients = recipients.mid(0, covered);
    m_store.charge(account, covered); // at acceptance, also for a send that waits
    if (reserved) {
        ReservedSend send;
        send.sender = WireText::decode(sender);
        send.recipients = recipients;
        send.time = WireText::decode(time);
        send.text = Cp949::decodeLenient(reservedText).replace(u"{}"_s, u"\n"_s);
        m_server.reserve(account, send);
    } else {
        m_server.deliverToRecipients(account, recipients, rest);
    }
    sendLine(QByteArrayLiteral("R:ak"));
}

void ProtocolSession::addContact(const QByteArray &payload)
{
    Account &account = *signedInAccount();
    const auto [nation, rest] = splitFirst(payload, ',');
    const auto [phoneBytes, nicknameBytes] = splitFirst(rest, ',');
    const QString phone = WireText::decode(phoneBytes);
    const QString nickname = WireText::decode(nicknameBytes);
    const DevData &data = m_store.data();
    // The nickname is all that follows the second comma, so one with a comma in it arrives whole
    // and is refused here instead of being cut.
    if (!ListLines::isListField(nickname) || !fitsWith(account, nickname, phone)) {
        sendLine(QByteArrayLiteral("P:") + refusedAddition);
    } else if (nation != "82" || !isMobileNumber(phone)) {
        sendLine(QByteArrayLiteral("P:") + badNumber);
    } else if (data.restrictedNumbers.contains(phone)) {
        sendLine(QByteArrayLiteral("P:") + restricted);
    } else if (data.fullNumbers.contains(phone) || account.contacts.size() >= data.maxContacts) {
        sendLine(QByteArrayLiteral("P:") + overLimit);
    } else if (data.confirmNumbers.contains(phone)) {
        // Nothing is stored in the account yet. There is one pending addition per session, so a
        // second one that needs confirmation replaces the first.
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
    // Both the number and the virtual number must match; a wrong answer leaves the addition
    // pending, so the client can try again.
    if (m_pending.phone.isEmpty() || WireText::decode(phone) != m_pending.phone
        || WireText::decode(virtualNumber) != m_pending.virtualNumber) {
        sendLine(QByteArrayLiteral("P:") + badConfirmation);
        return;
    }
    const PendingAddition pending = m_pending;
    m_pending = {};
    Account &account = *signedInAccount();
    if (!fitsWith(account, pending.nickname, pending.phone)) { // the list grew meanwhile
        sendLine(QByteArrayLiteral("P:") + refusedAddition);
        return;
    }
    registerContact(account, pending.nickname, pending.phone, pending.virtualNumber);
}

bool ProtocolSession::fitsWith(const Account &account, const QString &nickname, const QString &phone) const
{
    // Tried on a copy, so that a refusal leaves the account as it was. Group 0 is one digit long;
    // moveContact tests again when a longer number comes.
    Account after = account;
    // The longest user port and virtual number an addition can get.
    after.contacts.append({0, nickname, phone, u"05079999999"_s, u"2147483647"_s, 0});
    return ListLines::fit(after);
}

void ProtocolSession::registerContact(Account &account, const QString &nickname, const QString &phone,
                                      const QString &virtualNumber)
{
    const ContactRecord contact = m_store.addContact(account, nickname, phone, virtualNumber);
    sendLine(QByteArrayLiteral("P:") + registered + ',' + WireText::encode(contact.userPort));
}

void ProtocolSession::changeContact(const QByteArray &payload)
{
    Account &account = *signedInAccount();
    const auto [portBytes, rest] = splitFirst(payload, ',');
    const auto [phoneBytes, nicknameBytes] = splitFirst(rest, ',');
    const QString port = WireText::decode(portBytes);
    const QString phone = WireText::decode(phoneBytes);
    const QString nickname = WireText::decode(nicknameBytes);
    if (!isMobileNumber(phone) || !ListLines::isListField(nickname)) {
        sendLine(refusedField);
        return;
    }
    Account after = account;
    for (ContactRecord &c : after.contacts)
        if (c.userPort == port) {
            c.phone = phone;
            c.nickname = nickname;
        }
    // A port that no contact has leaves the copy unchanged, so the test then sees the present
    // lists. Success sends no answer.
    if (!ListLines::fit(after)) {
        sendLine(refusedLength);
        return;
    }
    m_store.updateContact(account, port, phone, nickname);
}

void ProtocolSession::deleteContact(const QByteArray &payload)
{
    m_store.deleteContact(*signedInAccount(), WireText::decode(payload));
}

void ProtocolSession::addGroup(const QByteArray &payload)
{
    Account &account = *signedInAccount();
    const QString name = WireText::decode(payload);
    if (!ListLines::isListField(name)) {
        sendLine(refusedField);
        return;
    }
    Account after = account;
    // Uses the number the store would give next, as its digits count towards the length of the
    // line.
    after.groups.append({AccountStore::nextGroupNumber(account), name});
    if (!ListLines::fit(after)) {
        sendLine(refusedLength);
        return;
    }
    sendLine(QByteArrayLiteral("GG:") + QByteArray::number(m_store.addGroup(account, name)));
}

void ProtocolSession::renameGroup(const QByteArray &payload)
{
    Account &account = *signedInAccount();
    const auto [numberBytes, nameBytes] = splitFirst(payload, ',');
    // Text that is not a number throws here and handleLine drops the line, before anything has
    // been changed.
    const int number = strToInt(numberBytes);
    const QString name = WireText::decode(nameBytes);
    if (!ListLines::isListField(name)) {
        sendLine(refusedField);
        return;
    }
    Account after = account;
    for (GroupRecord &g : after.groups)
        if (g.number == number)
            g.name = name;
    if (!ListLines::fit(after)) {
        sendLine(refusedLength);
        return;
    }
    m_store.renameGroup(account, number, name);
}

void ProtocolSession::deleteGroup(const QByteArray &payload)
{
    m_store.deleteGroup(*signedInAccount(), strToInt(payload));
}

void ProtocolSession::moveContact(const QByteArray &payload)
{
    Account &account = *signedInAccount();
    const auto [numberBytes, portBytes] = splitFirst(payload, ',');
    const int number = strToInt(numberBytes);
    const QString port = WireText::decode(portBytes);
    // Moving a contact from group 9 to group 10 makes its entry one byte longer.
    Account after = account;
    for (ContactRecord &c : after.contacts)
        if (c.userPort == port)
            c.group = number;
    if (!ListLines::fit(after)) { // a longer group number may not fit
        sendLine(refusedLength);
        return;
    }
    m_store.moveContact(account, number, port);
}

void ProtocolSession::signOut()
{
    // The user id is empty after shutOut, when the user's entry may already be that of a newer
    // connection, so the server is not told then.
    if (!m_userid.isEmpty())
        m_server.signedOut(this);
    stopWaitingTexts();
    m_userid.clear();
    m_listed = false;
    m_completed = false;
    m_socket->disconnectFromHost();
}

} // namespace devserver
