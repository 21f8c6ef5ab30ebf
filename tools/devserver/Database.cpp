/*
 * Opens one SQLite or PostgreSQL connection through Qt SQL and moves the server's data between its
 * tables and the structs held in memory. migrate has to run first, as load and the other reads
 * need the tables it creates; on a new database it also imports the initial data. exec and select
 * throw on an error, while apply turns it into false and m_lastError after a rollback. The
 * functions in Sql build statements without running them, so a caller can queue them and have
 * apply run them later in one transaction.
 */
#include "Database.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// Gives each connection a name of its own, since Qt replaces a connection when its name is used
// again. Atomic because connections can be opened from different threads; uniqueness is all that
// counts.
QAtomicInt connectionCount;

// Each step brings the schema from its index to the next version. The id
// columns only keep the order in which rows were added.
QStringList migrationStep(int from, bool postgres)
{
    const QString id = postgres ? u"BIGSERIAL PRIMARY KEY"_s : u"INTEGER PRIMARY KEY"_s;
    switch (from) {
    // The tables declare no foreign keys, so deleting or inserting in one has no effect on the
    // others; load skips groups, contacts and reserved sends whose user has no account. The
    // adjacent literals are joined before _s and arg apply, so %1 may stand in any of the pieces.
    case 0:
        return {
            u"CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL)"_s,
            u"CREATE TABLE special_numbers (phone TEXT NOT NULL, kind TEXT NOT NULL, PRIMARY KEY (phone, kind))"_s,
            u"CREATE TABLE accounts (id %1, userid TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, "
            "phone TEXT NOT NULL, recharge INTEGER NOT NULL)"_s.arg(id),
            u"CREATE INDEX accounts_phone ON accounts (phone)"_s,
            u"CREATE TABLE user_groups (userid TEXT NOT NULL, number INTEGER NOT NULL, name TEXT NOT NULL, "
            "PRIMARY KEY (userid, number))"_s,
            u"CREATE TABLE contacts (userid TEXT NOT NULL, position INTEGER NOT NULL, group_number INTEGER NOT NULL, "
            "nickname TEXT NOT NULL, phone TEXT NOT NULL, virtual_number TEXT NOT NULL, user_port TEXT NOT NULL, "
            "flag INTEGER NOT NULL, PRIMARY KEY (userid, position))"_s,
            u"CREATE TABLE reserved_sends (userid TEXT NOT NULL, seq INTEGER NOT NULL, sender TEXT NOT NULL, "
            "recipients TEXT NOT NULL, due TEXT NOT NULL, text TEXT NOT NULL, sent_at TEXT NOT NULL, "
            "PRIMARY KEY (userid, seq))"_s,
            u"CREATE TABLE phone_messages (id %1, phone TEXT NOT NULL, to_phone INTEGER NOT NULL, "
            "userid TEXT NOT NULL, arrived TEXT NOT NULL, text TEXT NOT NULL)"_s.arg(id),
            u"CREATE INDEX phone_messages_phone ON phone_messages (phone)"_s,
        };
    case 1: // texts for signed-out users were kept in memory only
        // line is a binary column because the texts are byte arrays, which a TEXT column would
        // have to decode.
        return {
            u"CREATE TABLE waiting_texts (id %1, userid TEXT NOT NULL, line %2 NOT NULL)"_s.arg(
                id, postgres ? u"BYTEA"_s : u"BLOB"_s),
            u"CREATE INDEX waiting_texts_userid ON waiting_texts (userid)"_s,
        };
    case 2: // servers sharing one database
        // With userid as the key a user has one row at most, so a sign-in at another server
        // replaces the row instead of adding one.
        return {u"CREATE TABLE presence (userid TEXT PRIMARY KEY, instance TEXT NOT NULL)"_s};
    default:
        return {};
    }
}

const QString nextUserPortKey = u"nextUserPort"_s;
const QString nextVirtualNumberKey = u"nextVirtualNumber"_s;
const QString maxContactsKey = u"maxContacts"_s;

// The value is bound twice because each question mark takes its own value, once for the insert and
// once for the update. One statement thus serves a new counter and an existing one.
Statement setCounter(const QString &name, int value)
{
    return {u"INSERT INTO counters (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = ?"_s,
            {name, value, value}};
}

// The database holds the password hashes: only its owner may read it,
// whatever the umask. SQLite gives its -wal and -shm files the database's mode.
void makePrivate(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    // Without O_TRUNC an existing database keeps its contents. The mode given to open applies to a
    // file created here; fchmod is needed for one that already exists with a wider mode.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot make the database " + file.toStdString() + " private to its owner");
    }
    ::close(fd);
    // Side files left by an earlier run may still have a wider mode; a missing one is no error.
    for (const char *suffix : {"-wal", "-shm"})
        if (::chmod((path + suffix).constData(), 0600) != 0 && errno != ENOENT)
            throw std::runtime_error("cannot make " + file.toStdString() + suffix + " private to its owner");
}

const QString confirmKind = u"confirm"_s;
const QString restrictedKind = u"restricted"_s;
const QString fullKind = u"full"_s;

} // namespace

Database::Database(const DatabaseLocation &location)
    : m_name(u"devserver-%1"_s.arg(connectionCount.fetchAndAddRelaxed(1)))
    , m_postgres(location.isPostgres())
{
    if (m_postgres) {
        const QUrl url(location.url);
        if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres"))
            throw std::runtime_error("not a postgresql:// address: "
                                     + url.toString(QUrl::RemovePassword).toStdString());
        // A command line is visible to every user of the machine.
        if (!url.password().isEmpty())
            throw std::runtime_error("put the PostgreSQL password in ~/.pgpass or PGPASSWORD, not in the address");
        m_db = QSqlDatabase::addDatabase(u"QPSQL"_s, m_name);
        // With an empty host libpq would pick a local socket; the loopback address makes it TCP.
        m_db.setHostName(url.host().isEmpty() ? u"127.0.0.1"_s : url.host());
        m_db.setPort(url.port(5432));
        m_db.setUserName(url.userName());
        m_db.setDatabaseName(url.path().mid(1));
        // A server that does not answer must not hold the start for long.
        QString options = u"connect_timeout=10"_s;
        // sslmode is the one query item taken over: ?sslmode=require gives
        // connect_timeout=10;sslmode=require. Other items are ignored.
        const QUrlQuery query(url);
        if (query.hasQueryItem(u"sslmode"_s))
            options += u";sslmode="_s + query.queryItemValue(u"sslmode"_s);
        m_db.setConnectOptions(options);
    } else {
        // Has to come before open, which would otherwise create the file with the mode the umask
        // allows.
        makePrivate(location.sqliteFile);
        m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        m_db.setDatabaseName(location.sqliteFile);
        // Waits up to 5000 ms for a lock held by another connection instead of failing at once.
        m_db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    }
    if (!m_db.isValid())
        throw std::runtime_error("the Qt SQL driver for " + std::string(m_postgres ? "PostgreSQL" : "SQLite")
                                 + " is not installed");
    if (!m_db.open())
        throw std::runtime_error("cannot open the database: " + m_db.lastError().text().toStdString());
    if (!m_postgres) {
        // WAL lets readers go on while a request commits; NORMAL syncs at
        // checkpoints only, which WAL keeps safe against a crash of the program.
        exec(u"PRAGMA journal_mode=WAL"_s);
        exec(u"PRAGMA synchronous=NORMAL"_s);
    }
}

Database::~Database()
{
    // Qt wants no QSqlDatabase copy left when a connection is removed, so m_db is replaced by an
    // empty one before the name is dropped.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void Database::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(m_db);
    // PostgreSQL cannot prepare schema statements; those have no values.
    bool ok = values.isEmpty() ? query.exec(sql) : query.prepare(sql);
    if (ok && !values.isEmpty()) {
        for (const QVariant &value : values) {
            // Every text column is NOT NULL: an empty text is stored as one.
            const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
            // Qt binds a null QString as NULL, which the NOT NULL columns would refuse. A null
            // sentAt, for example, is stored as '' and so matches the test for an unsent row in
            // claimReservedSend.
            query.addBindValue(nullText ? QVariant(QString(u""_s)) : value);
        }
        ok = query.exec();
    }
    if (!ok)
        throw std::runtime_error("database: " + query.lastError().text().toStdString());
}

QList<QVariantList> Database::select(const QString &sql, const QVariantList &values, int *rowsAffected)
{
    // Forward-only PostgreSQL results arrive row by row and are lost when the
    // connection runs another statement: every row is read before returning,
    // and a result cut short is an error, never a shorter answer.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!ok || !query.exec())
        throw std::runtime_error("database: " + query.lastError().text().toStdString());
    QList<QVariantList> rows;
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        rows.append(std::move(row));
    }
    // next returns false at the end and on an error alike; lastError tells the two apart.
    if (query.lastError().isValid())
        throw std::runtime_error("database: reading the result failed: " + query.lastError().text().toStdString());
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    query.finish();
    return rows;
}

std::optional<Account> Database::loadAccount(const QString &userid)
{
    // One snapshot for all four reads, so a change committed between them
    // cannot leave the account half old and half new.
    if (!m_db.transaction())
        throw std::runtime_error("database: " + m_db.lastError().text().toStdString());
    try {
        // PostgreSQL takes this only ahead of the first query of the transaction, and its default
        // level would give each SELECT a snapshot of its own. A SQLite transaction keeps the
        // snapshot of its first read anyway.
        if (m_postgres)
            exec(u"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"_s);
        std::optional<Account> account = readAccount(userid);
        m_db.commit();
        return account;
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

std::optional<Account> Database::readAccount(const QString &userid)
{
    const QList<QVariantList> accounts =
        select(u"SELECT password_hash, phone, recharge FROM accounts WHERE userid = ?"_s, {userid});
    if (accounts.isEmpty())
        return std::nullopt;
    Account a;
    a.userid = userid;
    a.passwordHash = accounts[0][0].toString();
    a.phone = accounts[0][1].toString();
    a.recharge = accounts[0][2].toInt();
    for (const QVariantList &r :
         select(u"SELECT number, name FROM user_groups WHERE userid = ? ORDER BY number"_s, {userid}))
        a.groups.append({r[0].toInt(), r[1].toString()});
    for (const QVariantList &r : select(u"SELECT group_number, nickname, phone, virtual_number, user_port, flag "
                                        "FROM contacts WHERE userid = ? ORDER BY position"_s,
                                        {userid}))
        a.contacts.append(
            {r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toInt()});
    // The order by seq makes the list index equal to seq, as long as the numbers run from 0
    // without gaps; claimReservedSend looks the row up by that index.
    for (const QVariantList &r :
         select(u"SELECT sender, recipients, due, text, sent_at FROM reserved_sends WHERE userid = ? ORDER BY seq"_s,
                {userid}))
        a.reserved.append({r[0].toString(), r[1].toString().split(QLatin1Char(',')), r[2].toString(), r[3].toString(),
                           r[4].toString()});
    return a;
}

// The number of a text is its row id. Ids are shared among all users, so those of one user can
// have gaps: passing the last number received as after gets the texts that follow it.
QList<WaitingText> Database::waitingTexts(const QString &userid, qint64 after, int max)
{
    QList<WaitingText> texts;
    for (const QVariantList &r :
         select(u"SELECT id, line FROM waiting_texts WHERE userid = ? AND id > ? ORDER BY id LIMIT ?"_s,
                {userid, after, max}))
        texts.append({r[0].toLongLong(), r[1].toByteArray()});
    return texts;
}

int Database::waitingTextCount(const QString &userid)
{
    const QList<QVariantList> rows = select(u"SELECT COUNT(*) FROM waiting_texts WHERE userid = ?"_s, {userid});
    return rows.isEmpty() ? 0 : rows[0][0].toInt();
}

// The test for an empty sent_at and the write are one statement, so of two servers trying the same
// send one changes the row and gets 1, while the other finds it filled and gets 0.
bool Database::claimReservedSend(const QString &userid, qsizetype index, const QString &sentAt)
{
    int affected = 0;
    select(u"UPDATE reserved_sends SET sent_at = ? WHERE userid = ? AND seq = ? AND sent_at = ''"_s,
           {sentAt, userid, index}, &affected);
    return affected == 1;
}

QStringList Database::signedInElsewhere(const QString &instance)
{
    QStringList userids;
    for (const QVariantList &r : select(u"SELECT userid FROM presence WHERE instance <> ?"_s, {instance}))
        userids.append(r[0].toString());
    return userids;
}

// Returns the version found, 0 for a new database. Tables, imported data and the version number
// are written in one transaction, so a failure part way leaves the database as it was.
int Database::migrate(const std::function<DevData()> &initialData)
{
    if (!m_db.transaction())
        throw std::runtime_error("database: " + m_db.lastError().text().toStdString());
    try {
        // Two servers starting together on one PostgreSQL database migrate one at a time.
        if (m_postgres)
            exec(u"SELECT pg_advisory_xact_lock(4711)"_s);
        // Has to follow the lock: a server that waited then reads the version the first one wrote
        // and does not repeat its steps.
        exec(u"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"_s);
        QSqlQuery query(m_db);
        if (!query.exec(u"SELECT version FROM schema_version"_s))
            throw std::runtime_error("database: " + query.lastError().text().toStdString());
        const bool hasRow = query.next();
        const int found = hasRow ? query.value(0).toInt() : 0;
        // Ends the read, so no open SELECT stands in the way of the schema changes and the commit.
        query.finish();
        if (found > schemaVersion)
            throw std::runtime_error("the database was made by a newer server (schema " + std::to_string(found) + ")");
        // A database at version 1 runs step 1, then step 2, and so on up to schemaVersion - 1; one
        // already at schemaVersion runs none.
        for (int version = found; version < schemaVersion; ++version)
            for (const QString &sql : migrationStep(version, m_postgres))
                exec(sql);
        // Comes after the last step because the import writes to tables of later steps too, such
        // as waiting_texts. initialData is called for a new database and not otherwise.
        if (found == 0)
            import(initialData());
        if (!hasRow)
            exec(u"INSERT INTO schema_version (version) VALUES (?)"_s, {schemaVersion});
        else
            exec(u"UPDATE schema_version SET version = ?"_s, {schemaVersion});
        if (!m_db.commit())
            throw std::runtime_error("database: " + m_db.lastError().text().toStdString());
        return found;
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

// Reads the stored data into memory. A counter without a row keeps the value DevData starts with,
// and an unknown counter name is ignored.
DevData Database::load()
{
    DevData data;
    for (const QVariantList &r : select(u"SELECT name, value FROM counters"_s, {})) {
        const QString name = r[0].toString();
        const int value = r[1].toInt();
        if (name == nextUserPortKey)
            data.nextUserPort = value;
        else if (name == nextVirtualNumberKey)
            data.nextVirtualNumber = value;
        else if (name == maxContactsKey)
            data.maxContacts = value;
    }
    for (const QVariantList &r : select(u"SELECT phone, kind FROM special_numbers ORDER BY phone"_s, {})) {
        const QString kind = r[1].toString();
        QStringList &list = kind == confirmKind      ? data.confirmNumbers
                            : kind == restrictedKind ? data.restrictedNumbers
                                                     : data.fullNumbers;
        list.append(r[0].toString());
    }
    // Holds positions, not pointers, because data.accounts can move its elements while it grows.
    QHash<QString, qsizetype> index;
    for (const QVariantList &r :
         select(u"SELECT userid, password_hash, phone, recharge FROM accounts ORDER BY id"_s, {})) {
        Account a;
        a.userid = r[0].toString();
        a.passwordHash = r[1].toString();
        a.phone = r[2].toString();
        a.recharge = r[3].toInt();
        index.insert(a.userid, data.accounts.size());
        data.accounts.append(a);
    }
    // The pointers handed out here stay good because the list of accounts is complete by now. A
    // row of an unknown user gives null and is left out.
    auto owner = [&](const QVariant &userid) -> Account * {
        const auto it = index.constFind(userid.toString());
        return it == index.cend() ? nullptr : &data.accounts[*it];
    };
    for (const QVariantList &r : select(u"SELECT userid, number, name FROM user_groups ORDER BY userid, number"_s, {}))
        if (Account *a = owner(r[0]))
            a->groups.append({r[1].toInt(), r[2].toString()});
    for (const QVariantList &r : select(u"SELECT userid, group_number, nickname, phone, virtual_number, user_port, "
                                        "flag FROM contacts ORDER BY userid, position"_s,
                                        {}))
        if (Account *a = owner(r[0]))
            a->contacts.append(
                {r[1].toInt(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString(), r[6].toInt()});
    for (const QVariantList &r : select(
             u"SELECT userid, sender, recipients, due, text, sent_at FROM reserved_sends ORDER BY userid, seq"_s, {}))
        if (Account *a = owner(r[0]))
            a->reserved.append({r[1].toString(), r[2].toString().split(QLatin1Char(',')), r[3].toString(),
                                r[4].toString(), r[5].toString()});
    // The oldest text must come first: AccountStore numbers the texts in memory by their place and
    // removes them from the front.
    for (const QVariantList &r : select(u"SELECT userid, line FROM waiting_texts ORDER BY id"_s, {}))
        data.waitingTexts[r[0].toString()].append(r[1].toByteArray());
    for (const QVariantList &r : select(u"SELECT phone, to_phone, userid, arrived, text FROM phone_messages "
                                        "ORDER BY id"_s,
                                        {}))
        data.phoneInbox[r[0].toString()].append({r[1].toInt() != 0, r[2].toString(), r[3].toString(), r[4].toString()});
    return data;
}

// Opens no transaction; migrate has one running, so an error in any row undoes the whole import
// and the new tables with it.
void Database::import(const DevData &data)
{
    QList<Statement> statements{Sql::setNextUserPort(data.nextUserPort),
                                Sql::setNextVirtualNumber(data.nextVirtualNumber),
                                setCounter(maxContactsKey, data.maxContacts)};
    const std::pair<const QStringList *, QString> specials[] = {
        {&data.confirmNumbers, confirmKind}, {&data.restrictedNumbers, restrictedKind}, {&data.fullNumbers, fullKind}};
    for (const auto &[numbers, kind] : specials)
        for (const QString &phone : *numbers)
            statements.append(
                {u"INSERT INTO special_numbers (phone, kind) VALUES (?, ?) ON CONFLICT DO NOTHING"_s, {phone, kind}});
    for (const Account &a : data.accounts) {
        statements.append(Sql::insertAccount(a));
        for (const GroupRecord &g : a.groups)
            statements.append(Sql::insertGroup(a.userid, g));
        for (const ContactRecord &c : a.contacts)
            statements.append(Sql::insertContact(a.userid, c));
        for (qsizetype i = 0; i < a.reserved.size(); ++i)
            statements.append(Sql::insertReserved(a.userid, i, a.reserved[i]));
    }
    for (auto it = data.phoneInbox.begin(); it != data.phoneInbox.end(); ++it)
        for (const PhoneMessage &m : it.value())
            statements.append(Sql::insertPhoneMessage(it.key(), m));
    for (auto it = data.waitingTexts.begin(); it != data.waitingTexts.end(); ++it)
        for (const QByteArray &line : it.value())
            statements.append(Sql::insertWaitingText(it.key(), line));
    for (const Statement &s : statements)
        exec(s.sql, s.values);
}

// All statements take effect or none does. They run in list order, which matters for pairs such as
// the delete and insert that move a contact. On false the reason is in m_lastError; a database
// error is not passed on as an exception.
bool Database::apply(const QList<Statement> &statements)
{
    if (!m_db.transaction()) {
        m_lastError = m_db.lastError().text();
        return false;
    }
    try {
        for (const Statement &s : statements)
            exec(s.sql, s.values);
        if (!m_db.commit())
            throw std::runtime_error(m_db.lastError().text().toStdString());
        return true;
    } catch (const std::exception &e) {
        m_lastError = QString::fromStdString(e.what());
        m_db.rollback();
        return false;
    }
}

namespace Sql {

Statement insertAccount(const Account &a)
{
    return {u"INSERT INTO accounts (userid, password_hash, phone, recharge) VALUES (?, ?, ?, ?)"_s,
            {a.userid, a.passwordHash, a.phone, a.recharge}};
}

// Adds a difference instead of writing the balance, so changes from servers sharing the database
// add up: from 10, a charge of 3 and a recharge of 5 give 12 in either order.
Statement addRecharge(const QString &userid, int sends)
{
    return {u"UPDATE accounts SET recharge = recharge + ? WHERE userid = ?"_s, {sends, userid}};
}

Statement insertGroup(const QString &userid, const GroupRecord &group)
{
    return {u"INSERT INTO user_groups (userid, number, name) VALUES (?, ?, ?)"_s, {userid, group.number, group.name}};
}

Statement renameGroup(const QString &userid, int number, const QString &name)
{
    return {u"UPDATE user_groups SET name = ? WHERE userid = ? AND number = ?"_s, {name, userid, number}};
}

Statement deleteGroup(const QString &userid, int number)
{
    return {u"DELETE FROM user_groups WHERE userid = ? AND number = ?"_s, {userid, number}};
}

// 0 is the number for no group, the same value AccountStore::deleteGroup sets in memory.
Statement ungroupContacts(const QString &userid, int number)
{
    return {u"UPDATE contacts SET group_number = 0 WHERE userid = ? AND group_number = ?"_s, {userid, number}};
}

// The next position comes from the table itself: with positions 1, 2 and 5 the new row gets 6, and
// the first contact of a user gets 1. userid is bound twice, for the row and for the subquery.
Statement insertContact(const QString &userid, const ContactRecord &c)
{
    return {u"INSERT INTO contacts (userid, position, group_number, nickname, phone, virtual_number, user_port, "
            "flag) VALUES (?, (SELECT COALESCE(MAX(position), 0) + 1 FROM contacts WHERE userid = ?), "
            "?, ?, ?, ?, ?, ?)"_s,
            {userid, userid, c.group, c.nickname, c.phone, c.virtualNumber, c.userPort, c.flag}};
}

Statement updateContact(const QString &userid, const QString &userPort, const QString &phone, const QString &nickname)
{
    return {u"UPDATE contacts SET phone = ?, nickname = ? WHERE userid = ? AND user_port = ?"_s,
            {phone, nickname, userid, userPort}};
}

Statement deleteContact(const QString &userid, const QString &userPort)
{
    return {u"DELETE FROM contacts WHERE userid = ? AND user_port = ?"_s, {userid, userPort}};
}

// Recipients share one column, joined by commas and split again on reading, so a recipient must
// not contain a comma.
Statement insertReserved(const QString &userid, qsizetype index, const ReservedSend &s)
{
    return {u"INSERT INTO reserved_sends (userid, seq, sender, recipients, due, text, sent_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            {userid, index, s.sender, s.recipients.join(QLatin1Char(',')), s.time, s.text, s.sentAt}};
}

Statement reservedSent(const QString &userid, qsizetype index, const QString &sentAt)
{
    return {u"UPDATE reserved_sends SET sent_at = ? WHERE userid = ? AND seq = ?"_s, {sentAt, userid, index}};
}

Statement insertPhoneMessage(const QString &phone, const PhoneMessage &m)
{
    return {u"INSERT INTO phone_messages (phone, to_phone, userid, arrived, text) VALUES (?, ?, ?, ?, ?)"_s,
            {phone, m.toPhone ? 1 : 0, m.userid, m.time, m.text}};
}

Statement insertWaitingText(const QString &userid, const QByteArray &line)
{
    return {u"INSERT INTO waiting_texts (userid, line) VALUES (?, ?)"_s, {userid, line}};
}

// upToId is a row id, as Database::waitingTexts returns it; the user's rows with higher ids stay.
Statement deleteWaitingTexts(const QString &userid, qint64 upToId)
{
    return {u"DELETE FROM waiting_texts WHERE userid = ? AND id <= ?"_s, {userid, upToId}};
}

// PostgreSQL has no LIMIT on DELETE, so a subquery picks the rows. With ids 4, 7 and 9 and a count
// of 2, the rows 4 and 7 go.
Statement deleteOldestWaitingTexts(const QString &userid, qint64 count)
{
    return {u"DELETE FROM waiting_texts WHERE id IN "
            "(SELECT id FROM waiting_texts WHERE userid = ? ORDER BY id LIMIT ?)"_s,
            {userid, count}};
}

Statement setPresence(const QString &userid, const QString &instance)
{
    return {u"INSERT INTO presence (userid, instance) VALUES (?, ?) ON CONFLICT (userid) DO UPDATE SET instance = ?"_s,
            {userid, instance, instance}};
}

// The test on instance leaves the row alone when the user has meanwhile signed in at another
// server.
Statement clearPresence(const QString &userid, const QString &instance)
{
    return {u"DELETE FROM presence WHERE userid = ? AND instance = ?"_s, {userid, instance}};
}

Statement clearInstance(const QString &instance)
{
    return {u"DELETE FROM presence WHERE instance = ?"_s, {instance}};
}

// A function call because NOTIFY itself takes no bound values. It is for PostgreSQL alone, as
// SQLite has no such function, and the payload goes out on commit.
Statement notify(const QString &channel, const QString &payload)
{
    return {u"SELECT pg_notify(?, ?)"_s, {channel, payload}};
}

Statement setNextUserPort(int value)
{
    return setCounter(nextUserPortKey, value);
}

Statement setNextVirtualNumber(int value)
{
    return setCounter(nextVirtualNumberKey, value);
}

} // namespace Sql

} // namespace devserver
