#pragma once

#include "Database.h"
#include "DevData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace devserver {

class StorageWriter;

// The stand-in's accounts, contact lists and phone inboxes, held in memory
// for the thread that serves the connections. Every change is also queued as
// SQL; the changes of one request go to the database in one transaction,
// written by the storage thread.
class AccountStore
{
public:
    AccountStore(DevData data, StorageWriter &writer);
    ~AccountStore();
    AccountStore(const AccountStore &) = delete;
    AccountStore &operator=(const AccountStore &) = delete;

    // Hands the changes made since the last commit to the storage thread as
    // one transaction. Also done on the next turn of the event loop for
    // changes nobody commits.
    void commit();

    // Servers sharing one database (PostgreSQL): reader is a connection of
    // the serving thread for the reads that must see the other servers'
    // work; each commit tells the others, on channel, which accounts changed.
    void share(Database &reader, const QString &channel, const QString &instance);
    const QString &instance() const { return m_instance; }
    // Sends a notification to every server when the current transaction commits.
    void announce(const QString &payload);
    // Another server changed the account: read it again, once this server's
    // own writes to it are in.
    void changedElsewhere(const QString &userid);
    // False while another server's change to the account could not be read;
    // tries the read again first.
    bool isCurrent(const QString &userid);
    void setPresence(const QString &userid, bool signedIn);
    QStringList signedInElsewhere();

    const DevData &data() const { return m_data; }

    Account *account(const QString &userid);
    // The account registered with this mobile number, if any.
    Account *accountByPhone(const QString &phone);

    // False when the user id is taken.
    bool createAccount(const QString &userid, const QString &passwordHash, const QString &phone);

    static int nextGroupNumber(const Account &account);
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
    // Marks a due send as carried out; false when another server sharing the
    // database did so first.
    bool claimReservedSend(Account &account, qsizetype index, const QString &sentAt);
    QList<Account> &accounts() { return m_data.accounts; }
    void addPhoneMessage(const QString &phone, const PhoneMessage &message);
    // "H:" lines kept for a signed-out user; false when maxWaiting are kept already.
    bool addWaitingText(const QString &userid, const QByteArray &line, int maxWaiting);
    // The oldest texts kept for the user after the one numbered after (0:
    // from the first), at most max; they stay kept until removed.
    QList<WaitingText> waitingTexts(const QString &userid, qint64 after, int max);
    // The user's kept texts up to the one numbered upTo have reached the client.
    void removeWaitingTexts(const QString &userid, qint64 upTo);
    QString newVirtualNumber();

private:
    void queue(Statement statement);
    void queue(const QString &userid, Statement statement);
    void reload(const QString &userid);
    void reservedSent(Account &account, qsizetype index, const QString &sentAt);

    DevData m_data;
    StorageWriter &m_writer;
    QList<Statement> m_pending;
    QTimer m_commitTimer;
    Database *m_reader = nullptr; // set when shared
    QString m_channel;
    QString m_instance;
    QSet<QString> m_touched;                 // accounts changed by the pending transaction
    QHash<QString, int> m_writing;           // accounts with transactions handed to the writer
    QSet<QString> m_stale;                   // changed elsewhere while this server was writing them
    QHash<QString, qint64> m_waitingRemoved; // in memory: the user's texts removed from the front
    QSet<QString> m_unreadable;              // changed elsewhere, and reading the change failed
};

} // namespace devserver
