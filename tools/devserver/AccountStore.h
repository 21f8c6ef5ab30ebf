#pragma once

#include "DevData.h"

#include <QString>

namespace devserver {

// The stand-in's accounts, contact lists and phone inboxes. Every change is
// written back to the data file at once, so a crash or a kill loses nothing.
class AccountStore
{
public:
    // Throws std::runtime_error when the file cannot be read.
    explicit AccountStore(QString path);

    const DevData &data() const { return m_data; }

    Account *account(const QString &userid);
    // The account registered with this mobile number, if any.
    Account *accountByPhone(const QString &phone);

    // False when the user id is taken.
    bool createAccount(const QString &userid, const QString &passwordHash, const QString &phone);

    int addGroup(Account &account, const QString &name);
    void renameGroup(Account &account, int number, const QString &name);
    // Contacts of a deleted group stay, outside any group.
    void deleteGroup(Account &account, int number);
    // The contact moves to the end of the list.
    void moveContact(Account &account, int group, const QString &userPort);

    ContactRecord addContact(Account &account, const QString &nickname, const QString &phone,
                             const QString &virtualNumber);
    void updateContact(Account &account, const QString &userPort, const QString &phone, const QString &nickname);
    void deleteContact(Account &account, const QString &userPort);
    const ContactRecord *contactByPort(const Account &account, const QString &userPort) const;
    const ContactRecord *contactByPhone(const Account &account, const QString &phone) const;

    void charge(Account &account, int sends);
    void recharge(Account &account, int sends);
    void addReserved(Account &account, const ReservedSend &send);
    void reservedSent(Account &account, qsizetype index, const QString &sentAt);
    QList<Account> &accounts() { return m_data.accounts; }
    void addPhoneMessage(const QString &phone, const PhoneMessage &message);
    QString newVirtualNumber();

private:
    void save();

    QString m_path;
    DevData m_data;
};

} // namespace devserver
