#include "AccountStore.h"

#include "StorageWriter.h"

#include <QtGlobal>

#include <utility>

using namespace Qt::StringLiterals;

namespace devserver {

AccountStore::AccountStore(DevData data, StorageWriter &writer)
    : m_data(std::move(data))
    , m_writer(writer)
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(0);
    QObject::connect(&m_commitTimer, &QTimer::timeout, [this] { commit(); });
}

AccountStore::~AccountStore()
{
    commit();
}

void AccountStore::commit()
{
    m_commitTimer.stop();
    m_writer.submit(std::exchange(m_pending, {}));
}

void AccountStore::queue(Statement statement)
{
    m_pending.append(std::move(statement));
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

Account *AccountStore::account(const QString &userid)
{
    for (Account &a : m_data.accounts)
        if (a.userid == userid)
            return &a;
    return nullptr;
}

Account *AccountStore::accountByPhone(const QString &phone)
{
    for (Account &a : m_data.accounts)
        if (a.phone == phone)
            return &a;
    return nullptr;
}

bool AccountStore::createAccount(const QString &userid, const QString &passwordHash, const QString &phone)
{
    if (account(userid))
        return false;
    Account a;
    a.userid = userid;
    a.passwordHash = passwordHash;
    a.phone = phone;
    m_data.accounts.append(a);
    queue(Sql::insertAccount(a));
    return true;
}

int AccountStore::nextGroupNumber(const Account &account)
{
    int number = 1;
    for (const GroupRecord &g : account.groups)
        number = qMax(number, g.number + 1);
    return number;
}

int AccountStore::addGroup(Account &account, const QString &name)
{
    const int number = nextGroupNumber(account);
    account.groups.append({number, name});
    queue(Sql::insertGroup(account.userid, account.groups.last()));
    return number;
}

void AccountStore::renameGroup(Account &account, int number, const QString &name)
{
    for (GroupRecord &g : account.groups)
        if (g.number == number)
            g.name = name;
    queue(Sql::renameGroup(account.userid, number, name));
}

void AccountStore::deleteGroup(Account &account, int number)
{
    for (qsizetype i = account.groups.size() - 1; i >= 0; --i)
        if (account.groups[i].number == number)
            account.groups.removeAt(i);
    for (ContactRecord &c : account.contacts)
        if (c.group == number)
            c.group = 0;
    queue(Sql::deleteGroup(account.userid, number));
    queue(Sql::ungroupContacts(account.userid, number));
}

void AccountStore::moveContact(Account &account, int group, const QString &userPort)
{
    bool known = group == 0;
    for (const GroupRecord &g : account.groups)
        known = known || g.number == group;
    if (!known)
        return;
    // The moved contact goes last, where the client shows it, so the next
    // sign-in lists the group in the same order.
    QList<ContactRecord> moved;
    for (qsizetype i = account.contacts.size() - 1; i >= 0; --i)
        if (account.contacts[i].userPort == userPort)
            moved.prepend(account.contacts.takeAt(i));
    if (moved.isEmpty())
        return;
    queue(Sql::deleteContact(account.userid, userPort));
    for (ContactRecord &c : moved) {
        c.group = group;
        account.contacts.append(c);
        queue(Sql::insertContact(account.userid, c));
    }
}

ContactRecord AccountStore::addContact(Account &account, const QString &nickname, const QString &phone,
                                       const QString &virtualNumber)
{
    const ContactRecord contact{0, nickname, phone, virtualNumber, QString::number(m_data.nextUserPort++), 0};
    account.contacts.append(contact);
    queue(Sql::setNextUserPort(m_data.nextUserPort));
    queue(Sql::insertContact(account.userid, contact));
    return contact;
}

void AccountStore::updateContact(Account &account, const QString &userPort, const QString &phone,
                                 const QString &nickname)
{
    for (ContactRecord &c : account.contacts)
        if (c.userPort == userPort) {
            c.phone = phone;
            c.nickname = nickname;
        }
    queue(Sql::updateContact(account.userid, userPort, phone, nickname));
}

void AccountStore::deleteContact(Account &account, const QString &userPort)
{
    for (qsizetype i = account.contacts.size() - 1; i >= 0; --i)
        if (account.contacts[i].userPort == userPort)
            account.contacts.removeAt(i);
    queue(Sql::deleteContact(account.userid, userPort));
}

const ContactRecord *AccountStore::contactByPort(const Account &account, const QString &userPort) const
{
    for (const ContactRecord &c : account.contacts)
        if (c.userPort == userPort)
            return &c;
    return nullptr;
}

const ContactRecord *AccountStore::contactByPhone(const Account &account, const QString &phone) const
{
    for (const ContactRecord &c : account.contacts)
        if (c.phone == phone)
            return &c;
    return nullptr;
}

void AccountStore::charge(Account &account, int sends)
{
    account.recharge -= sends;
    queue(Sql::addRecharge(account.userid, -sends));
}

void AccountStore::recharge(Account &account, int sends)
{
    account.recharge += sends;
    queue(Sql::addRecharge(account.userid, sends));
}

void AccountStore::addReserved(Account &account, const ReservedSend &send)
{
    account.reserved.append(send);
    queue(Sql::insertReserved(account.userid, account.reserved.size() - 1, send));
}

void AccountStore::reservedSent(Account &account, qsizetype index, const QString &sentAt)
{
    account.reserved[index].sentAt = sentAt;
    queue(Sql::reservedSent(account.userid, index, sentAt));
}

void AccountStore::addPhoneMessage(const QString &phone, const PhoneMessage &message)
{
    m_data.phoneInbox[phone].append(message);
    queue(Sql::insertPhoneMessage(phone, message));
}

bool AccountStore::addWaitingText(const QString &userid, const QByteArray &line, int maxWaiting)
{
    QList<QByteArray> &waiting = m_data.waitingTexts[userid];
    if (waiting.size() >= maxWaiting)
        return false;
    waiting.append(line);
    queue(Sql::insertWaitingText(userid, line));
    return true;
}

QList<QByteArray> AccountStore::takeWaitingTexts(const QString &userid)
{
    const QList<QByteArray> lines = m_data.waitingTexts.take(userid);
    if (!lines.isEmpty())
        queue(Sql::deleteWaitingTexts(userid));
    return lines;
}

QString AccountStore::newVirtualNumber()
{
    const QString number = u"0507%1"_s.arg(m_data.nextVirtualNumber++, 7, 10, QLatin1Char('0'));
    queue(Sql::setNextVirtualNumber(m_data.nextVirtualNumber));
    return number;
}

} // namespace devserver
