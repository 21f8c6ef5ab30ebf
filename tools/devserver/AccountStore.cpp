/*
 * Applies changes to the accounts held in memory and queues matching SQL, which commit hands to
 * the storage writer as one transaction. A zero-interval timer commits what nobody committed by
 * hand. Once share has set a reader, a second flow starts: commits also notify the other servers,
 * changedElsewhere leads to a reload of the account, and waiting texts are read from the database
 * instead of memory. The count of transactions in flight per user id decides whether a reload runs
 * at once or waits for the writer's callback.
 */
#include "AccountStore.h"

#include "StorageWriter.h"

#include <QtGlobal>

#include <cstdio>
#include <exception>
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

// The last changes must be handed over before the wait, or they would still sit in m_pending when
// the object goes.
AccountStore::~AccountStore()
{
    commit();
    // No callback of the writer may arrive once this object is gone.
    m_writer.waitUntilWritten();
}

// In shared mode the pending list gets one notification per changed account at its end, inside the
// same transaction. PostgreSQL delivers those on commit, so a listener that then reads the account
// sees the change, and a rollback announces nothing.
void AccountStore::commit()
{
    m_commitTimer.stop();
    if (m_pending.isEmpty())
        return;
    if (!m_reader) {
        m_writer.submit(std::exchange(m_pending, {}));
        return;
    }
    // The others reload what this transaction changed once it is committed;
    // this server reloads nothing it is still writing itself.
    const QSet<QString> touched = std::exchange(m_touched, {});
    for (const QString &userid : touched) {
        m_pending.append(Sql::notify(m_channel, u"account %1 %2"_s.arg(m_instance, userid)));
        // Two transactions in flight for one user make the count 2. The first callback leaves 1
        // and reloads nothing; the second reaches 0, drops the entry and does the reload if one
        // was asked for meanwhile.
        ++m_writing[userid];
    }
    m_writer.submit(std::exchange(m_pending, {}), &m_commitTimer, [this, touched] {
        for (const QString &userid : touched)
            if (--m_writing[userid] <= 0) {
                m_writing.remove(userid);
                if (m_stale.remove(userid))
                    reload(userid);
            }
    });
}

void AccountStore::queue(Statement statement)
{
    m_pending.append(std::move(statement));
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void AccountStore::queue(const QString &userid, Statement statement)
{
    if (m_reader)
        m_touched.insert(userid);
    queue(std::move(statement));
}

void AccountStore::share(Database &reader, const QString &channel, const QString &instance)
{
    m_reader = &reader;
    m_channel = channel;
    m_instance = instance;
    queue(Sql::clearInstance(instance)); // left by an earlier run of this server
}

void AccountStore::announce(const QString &payload)
{
    if (m_reader)
        queue(Sql::notify(m_channel, payload));
}

// A reload replaces the whole account in memory. Done while a transaction of this server is still
// with the writer, it could read rows without those changes and lose them from the copy held.
void AccountStore::changedElsewhere(const QString &userid)
{
    if (m_writing.contains(userid))
        m_stale.insert(userid); // reloaded once this server's own writes are in
    else
        reload(userid);
}

void AccountStore::reload(const QString &userid)
{
    try {
        std::optional<Account> fresh = m_reader->loadAccount(userid);
        m_unreadable.remove(userid);
        // Assigning in place keeps pointers to the Account valid, but not pointers into its groups
        // or contacts; appending a new account can move them all. An account no longer in the
        // database leaves the copy held as it is.
        Account *held = account(userid);
        if (fresh && held)
            *held = std::move(*fresh);
        else if (fresh)
            m_data.accounts.append(std::move(*fresh));
    } catch (const std::exception &e) {
        // The copy held is older than the database: changes made to it would
        // clash with the other server's, so the account's requests are
        // refused until a read succeeds.
        m_unreadable.insert(userid);
        std::fprintf(stderr, "brastovel-devserver: cannot reload %s, its requests are refused until it can: %s\n",
                     qPrintable(userid), e.what());
    }
}

// An account marked unreadable is read again on each call until a read succeeds, except while this
// server's own writes to it are under way: then the answer stays false without a read.
bool AccountStore::isCurrent(const QString &userid)
{
    if (!m_unreadable.contains(userid))
        return true;
    if (!m_writing.contains(userid))
        reload(userid);
    return !m_unreadable.contains(userid);
}

void AccountStore::setPresence(const QString &userid, bool signedIn)
{
    if (m_reader)
        queue(signedIn ? Sql::setPresence(userid, m_instance) : Sql::clearPresence(userid, m_instance));
}

QStringList AccountStore::signedInElsewhere()
{
    if (!m_reader)
        return {};
    try {
        return m_reader->signedInElsewhere(m_instance);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "brastovel-devserver: %s\n", e.what());
        return {};
    }
}

// The pointer goes into the account list, so it is good until the list grows, as in createAccount
// or reload.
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
    queue(a.userid, Sql::insertAccount(a));
    return true;
}

// Starts at 1 because 0 stands for no group. With groups 1, 2 and 5 the result is 6: gaps are not
// filled, but the highest number is given out again once its group is deleted.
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
    queue(account.userid, Sql::insertGroup(account.userid, account.groups.last()));
    return number;
}

void AccountStore::renameGroup(Account &account, int number, const QString &name)
{
    for (GroupRecord &g : account.groups)
        if (g.number == number)
            g.name = name;
    queue(account.userid, Sql::renameGroup(account.userid, number, name));
}

void AccountStore::deleteGroup(Account &account, int number)
{
    for (qsizetype i = account.groups.size() - 1; i >= 0; --i)
        if (account.groups[i].number == number)
            account.groups.removeAt(i);
    for (ContactRecord &c : account.contacts)
        if (c.group == number)
            c.group = 0;
    queue(account.userid, Sql::deleteGroup(account.userid, number));
    queue(account.userid, Sql::ungroupContacts(account.userid, number));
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
    // Taken from the back and prepended, several entries with the same port keep their order:
    // matches at 0 and 2 are taken as 2, then 0, and moved holds 0, 2.
    for (qsizetype i = account.contacts.size() - 1; i >= 0; --i)
        if (account.contacts[i].userPort == userPort)
            moved.prepend(account.contacts.takeAt(i));
    if (moved.isEmpty())
        return;
    queue(account.userid, Sql::deleteContact(account.userid, userPort));
    for (ContactRecord &c : moved) {
        c.group = group;
        account.contacts.append(c);
        queue(account.userid, Sql::insertContact(account.userid, c));
    }
}

ContactRecord AccountStore::addContact(Account &account, const QString &nickname, const QString &phone,
                                       const QString &virtualNumber)
{
    // The contact takes the counter's old value and the new one is stored in the same transaction:
    // with 1000 in the counter the port is 1000 and 1001 is saved, from which a restarted server
    // goes on.
    const ContactRecord contact{0, nickname, phone, virtualNumber, QString::number(m_data.nextUserPort++), 0};
    account.contacts.append(contact);
    queue(Sql::setNextUserPort(m_data.nextUserPort));
    queue(account.userid, Sql::insertContact(account.userid, contact));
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
    queue(account.userid, Sql::updateContact(account.userid, userPort, phone, nickname));
}

void AccountStore::deleteContact(Account &account, const QString &userPort)
{
    for (qsizetype i = account.contacts.size() - 1; i >= 0; --i)
        if (account.contacts[i].userPort == userPort)
            account.contacts.removeAt(i);
    queue(account.userid, Sql::deleteContact(account.userid, userPort));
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
    queue(account.userid, Sql::addRecharge(account.userid, -sends));
}

void AccountStore::recharge(Account &account, int sends)
{
    account.recharge += sends;
    queue(account.userid, Sql::addRecharge(account.userid, sends));
}

void AccountStore::addReserved(Account &account, const ReservedSend &send)
{
    account.reserved.append(send);
    // The list index doubles as seq in the table: the third send appended has index 2. Taking a
    // send out of the middle of the list would break the link that claimReservedSend relies on.
    queue(account.userid, Sql::insertReserved(account.userid, account.reserved.size() - 1, send));
}

bool AccountStore::claimReservedSend(Account &account, qsizetype index, const QString &sentAt)
{
    if (!m_reader) {
        reservedSent(account, index, sentAt);
        return true;
    }
    bool claimed = false;
    try {
        // Runs at once on the reader instead of being queued, since the caller needs to know now
        // whether this server won the send.
        claimed = m_reader->claimReservedSend(account.userid, index, sentAt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "brastovel-devserver: %s\n", e.what());
    }
    account.reserved[index].sentAt = sentAt; // carried out here or by another server
    if (claimed)
        m_touched.insert(account.userid);
    return claimed;
}

void AccountStore::reservedSent(Account &account, qsizetype index, const QString &sentAt)
{
    account.reserved[index].sentAt = sentAt;
    queue(account.userid, Sql::reservedSent(account.userid, index, sentAt));
}

void AccountStore::addPhoneMessage(const QString &phone, const PhoneMessage &message)
{
    m_data.phoneInbox[phone].append(message);
    queue(Sql::insertPhoneMessage(phone, message));
}

bool AccountStore::addWaitingText(const QString &userid, const QByteArray &line, int maxWaiting)
{
    if (m_reader) {
        // Kept in the database only: the server the user is signed in at
        // takes them from there when told.
        try {
            if (m_reader->waitingTextCount(userid) >= maxWaiting)
                return false;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "brastovel-devserver: %s\n", e.what());
        }
        queue(Sql::insertWaitingText(userid, line));
        announce(u"texts %1"_s.arg(userid));
        return true;
    }
    QList<QByteArray> &waiting = m_data.waitingTexts[userid];
    if (waiting.size() >= maxWaiting)
        return false;
    waiting.append(line);
    queue(Sql::insertWaitingText(userid, line));
    return true;
}

QList<WaitingText> AccountStore::waitingTexts(const QString &userid, qint64 after, int max)
{
    if (m_reader) {
        commit(); // this server's own texts for the user go in first
        m_writer.waitUntilWritten();
        try {
            return m_reader->waitingTexts(userid, after, max);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "brastovel-devserver: the texts kept for %s cannot be read now: %s\n",
                         qPrintable(userid), e.what());
            return {};
        }
    }
    // In memory the user's texts are numbered from the first one ever kept.
    const QList<QByteArray> &kept = m_data.waitingTexts.value(userid);
    const qint64 base = m_waitingRemoved.value(userid);
    QList<WaitingText> texts;
    // With 3 texts removed and numbers 4 to 6 kept, an after of 4 starts at index 1, whose number
    // is 3 + 1 + 1 = 5. An after below the removed count starts at the first text kept.
    for (qint64 i = qMax<qint64>(after - base, 0); i < kept.size() && texts.size() < max; ++i)
        texts.append({base + i + 1, kept[i]});
    return texts;
}

void AccountStore::removeWaitingTexts(const QString &userid, qint64 upTo)
{
    if (m_reader) {
        queue(Sql::deleteWaitingTexts(userid, upTo));
        return;
    }
    const auto it = m_data.waitingTexts.find(userid);
    if (it == m_data.waitingTexts.end())
        return;
    // With 3 removed earlier, an upTo of 5 takes 2 off the front. The same call again gives 0 and
    // returns before changing anything.
    const qint64 count = qMin<qint64>(upTo - m_waitingRemoved.value(userid), it->size());
    if (count <= 0)
        return;
    it->remove(0, count);
    // Outlives the list erased below, so the numbers go on rising after the user's texts have run
    // out.
    m_waitingRemoved[userid] += count;
    if (it->isEmpty())
        m_data.waitingTexts.erase(it);
    // Numbers in memory are not row ids, so the rows are picked by count, oldest first.
    queue(Sql::deleteOldestWaitingTexts(userid, count));
}

QString AccountStore::newVirtualNumber()
{
    // Pads the counter to seven digits: 42 gives 05070000042. The counter's next value is then
    // queued, so a restart goes on from there.
    const QString number = u"0507%1"_s.arg(m_data.nextVirtualNumber++, 7, 10, QLatin1Char('0'));
    queue(Sql::setNextVirtualNumber(m_data.nextVirtualNumber));
    return number;
}

} // namespace devserver
