#pragma once

#include "DevData.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace devserver {

// One SQL statement with its bound values; a request's changes are a list of
// these, applied in one transaction.
struct Statement
{
    QString sql;
    QVariantList values;
};

// A text kept for a signed-out user, with the number that orders it among
// the user's kept texts.
struct WaitingText
{
    qint64 id = 0;
    QByteArray line;
};

// Where the data lives: an SQLite file, or a PostgreSQL database named by a
// postgresql:// URL.
struct DatabaseLocation
{
    QString sqliteFile; // used when url is empty
    QString url;        // postgresql://user:password@host:port/name

    bool isPostgres() const { return !url.isEmpty(); }
};

// A connection to the stand-in's database, owned by the thread that opened it
// (Qt's SQL connections cannot move between threads).
class Database
{
public:
    // Opens the connection; throws std::runtime_error when that fails.
    explicit Database(const DatabaseLocation &location);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    static constexpr int schemaVersion = 3;

    // Brings the schema up to schemaVersion; a new database is filled with
    // initialData() in the same transaction, so a second server starting on
    // it at the same time finds it either empty or whole. Returns the version
    // found before (0: a new database). Throws std::runtime_error on failure.
    int migrate(const std::function<DevData()> &initialData);

    // Everything, in the order the lists are shown. Throws on failure.
    DevData load();

    // For servers sharing one database: short reads and claims on the serving
    // thread, each one query or one small transaction. Throw on failure, a
    // result cut short included.
    std::optional<Account> loadAccount(const QString &userid);
    // The oldest texts kept for the user after the one numbered after, at most max.
    QList<WaitingText> waitingTexts(const QString &userid, qint64 after, int max);
    int waitingTextCount(const QString &userid);
    // True for the one server that marks the send as carried out.
    bool claimReservedSend(const QString &userid, qsizetype index, const QString &sentAt);
    // Users whose sign-in completed at another server.
    QStringList signedInElsewhere(const QString &instance);

    // Applies the statements in one transaction; false (rolled back) on failure,
    // with the reason in lastError().
    bool apply(const QList<Statement> &statements);
    QString lastError() const { return m_lastError; }

    QSqlDatabase &connection() { return m_db; }
    bool isPostgres() const { return m_postgres; }

private:
    void exec(const QString &sql, const QVariantList &values = {});
    // Every row of the result; throws when the statement or the reading fails.
    QList<QVariantList> select(const QString &sql, const QVariantList &values, int *rowsAffected = nullptr);
    void import(const DevData &data);
    std::optional<Account> readAccount(const QString &userid);

    QString m_name;
    QSqlDatabase m_db;
    bool m_postgres = false;
    QString m_lastError;
};

// The statements that keep a database in step with the stand-in's data.
namespace Sql {

Statement insertAccount(const Account &account);
// Relative, so that servers sharing one database add up their changes.
Statement addRecharge(const QString &userid, int sends);
Statement insertGroup(const QString &userid, const GroupRecord &group);
Statement renameGroup(const QString &userid, int number, const QString &name);
Statement deleteGroup(const QString &userid, int number);
Statement ungroupContacts(const QString &userid, int number);
// Appends the contact after the account's last one.
Statement insertContact(const QString &userid, const ContactRecord &contact);
Statement updateContact(const QString &userid, const QString &userPort, const QString &phone, const QString &nickname);
Statement deleteContact(const QString &userid, const QString &userPort);
Statement insertReserved(const QString &userid, qsizetype index, const ReservedSend &send);
Statement reservedSent(const QString &userid, qsizetype index, const QString &sentAt);
Statement insertPhoneMessage(const QString &phone, const PhoneMessage &message);
Statement insertWaitingText(const QString &userid, const QByteArray &line);
// The user's kept texts up to the one with this row id.
Statement deleteWaitingTexts(const QString &userid, qint64 upToId);
// The user's count oldest kept texts.
Statement deleteOldestWaitingTexts(const QString &userid, qint64 count);
// Where a user's sign-in is complete, for servers sharing one database.
Statement setPresence(const QString &userid, const QString &instance);
Statement clearPresence(const QString &userid, const QString &instance);
Statement clearInstance(const QString &instance);
// A PostgreSQL notification, sent when the transaction commits.
Statement notify(const QString &channel, const QString &payload);
Statement setNextUserPort(int value);
Statement setNextVirtualNumber(int value);

} // namespace Sql

} // namespace devserver
