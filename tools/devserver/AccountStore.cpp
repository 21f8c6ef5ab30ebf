#include "AccountStore.h"

#include "StoreFile.h"

#include <QtGlobal>

#include <utility>

using namespace Qt::StringLiterals;

namespace devserver {

AccountStore::AccountStore(QString path)
    : m_path(std::move(path))
    , m_data(StoreFile::load(m_path))
{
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
    save();
    return true;
}

int AccountStore::addGroup(Account &account, const QString &name)
{
    int number = 1;
    for (const GroupRecord &g : account.groups)
        number = qMax(number, g.number + 1);
    account.groups.append({number, name});
    save();
    return number;
}

void AccountStore::renameGroup(Account &account, int number, const QString &name)
{
    for (GroupRecord &g : account.groups)
        if (g.number == number)
            g.name = name;
    save();
}

void AccountStore::deleteGroup(Account &account, int number)
{
    for (qsizetype i = account.groups.size() - 1; i >= 0; --i)
        if (account.groups[i].number == number)
            account.groups.removeAt(i);
    for (ContactRecord &c : account.contacts)
        if (c.group == number)
            c.group = 0;
    save();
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
    for (ContactRecord &c : moved) {
        c.group = group;
        account.contacts.append(c);
    }
    save();
}

ContactRecord AccountStore::addContact(Account &account, const QString &nickname, const QString &phone,
                                       const QString &virtualNumber)
{
    const ContactRecord contact{0, nickname, phone, virtualNumber, QString::number(m_data.nextUserPort++), 0};
    account.contacts.append(contact);
    save();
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
    save();
}

void AccountStore::deleteContact(Account &account, const QString &userPort)
{
    for (qsizetype i = account.contacts.size() - 1; i >= 0; --i)
        if (account.contacts[i].userPort == userPort)
            account.contacts.removeAt(i);
    save();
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
    save();
}

void AccountStore::recharge(Account &account, int sends)
{
    account.recharge += sends;
    save();
}

void AccountStore::addReserved(Account &account, const ReservedSend &send)
{
    account.reserved.append(send);
    save();
}

void AccountStore::reservedSent(Account &account, qsizetype index, const QString &sentAt)
{
    account.reserved[index].sentAt = sentAt;
    save();
}

void AccountStore::addPhoneMessage(const QString &phone, const PhoneMessage &message)
{
    m_data.phoneInbox[phone].append(message);
    save();
}

QString AccountStore::newVirtualNumber()
{
    const QString number = u"0507%1"_s.arg(m_data.nextVirtualNumber++, 7, 10, QLatin1Char('0'));
    save();
    return number;
}

void AccountStore::save()
{
    if (!StoreFile::save(m_path, m_data))
        qWarning("brastovel-devserver: cannot write %s", qPrintable(m_path));
}

} // namespace devserver
