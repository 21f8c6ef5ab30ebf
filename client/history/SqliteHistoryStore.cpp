/*
 * Keeps the transcript entries in one SQLite database and finds them again by conversation or by
 * text. open prepares the folder, the file, the connection and the schema and then prunes; until
 * it has run, the other operations return empty, false or -1. Prepared statements go through run,
 * which passes an error to fail, and fail sets m_failed, after which work is refused while the
 * notice waits for takeFailureNotice. Selects of whole entries share one column list and one
 * reader, entries(). Triggers in the schema keep the text index in step with the table.
 */
#include "client/history/SqliteHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Kept in the file as user_version, which is 0 in a new database. open builds the schema at 0,
// uses the file as it is at 1 and refuses 2, so raising this number also needs a step that
// upgrades files at 1.
constexpr int schemaVersion = 1;
// Trigrams need three characters; shorter queries scan with LIKE.
constexpr qsizetype minIndexedQuery = 3;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Run in this order, as the later statements refer to the table and the index made before.
// entries_text keeps no copy of the text, so the removing trigger has to hand FTS5 the old text
// for it to find the trigrams to drop. There is no trigger for UPDATE: changing a stored text
// would leave the index on the old words.
const char *const schema[] = {
    "CREATE TABLE entries(id INTEGER PRIMARY KEY, userid BLOB NOT NULL, contact BLOB NOT NULL, "
    "contact_name TEXT NOT NULL, outgoing INTEGER NOT NULL, sender TEXT NOT NULL, at INTEGER NOT NULL, "
    "text TEXT NOT NULL)",
    "CREATE INDEX entries_conversation ON entries(userid, contact, at)",
    // Newest first for one user: a search stops at its limit instead of sorting every hit.
    "CREATE INDEX entries_recent ON entries(userid, at)",
    "CREATE INDEX entries_at ON entries(at)",
    "CREATE VIRTUAL TABLE entries_text USING fts5(text, content='entries', content_rowid='id', "
    "tokenize='trigram')",
    "CREATE TRIGGER entries_added AFTER INSERT ON entries BEGIN "
    "INSERT INTO entries_text(rowid, text) VALUES (new.id, new.text); END",
    "CREATE TRIGGER entries_removed AFTER DELETE ON entries BEGIN "
    "INSERT INTO entries_text(entries_text, rowid, text) VALUES ('delete', old.id, old.text); END",
};

// entries() reads these by position, 0 to 7, so a change of order has to be made in both places.
// Selects using them must name the table e.
const QString columns = u"e.id, e.userid, e.contact, e.contact_name, e.outgoing, e.sender, e.at, e.text"_s;

QString likePattern(const QString &query)
{
    // The backslash goes first; done later, it would double the ones added for % and _ and turn
    // those back into wildcards. A query of 5% becomes %5\%%.
    QString escaped = query;
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + escaped + u"%"_s;
}

// One FTS5 string: the whole query as a phrase, nothing in it read as syntax.
QString matchPhrase(const QString &query)
{
    // A quote inside an FTS5 string is written twice: a"b becomes "a""b".
    QString quoted = query;
    return u"\""_s + quoted.replace(u"\""_s, u"\"\""_s) + u"\""_s;
}

// SQLite creates the file with the process's umask; create it owner-only
// first so it is never readable by others, not even for a moment.
bool createOwnerOnly(const QString &path)
{
    // Without O_TRUNC an existing history keeps its contents, and the mode applies to a new file
    // only, which is why open sets the permissions again afterwards. SQLite takes the empty file
    // as a new database.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

SqliteHistoryStore::SqliteHistoryStore(QString path)
    : m_path(std::move(path))
    // Unique among the live stores, also when a program holds this class
    // twice (built in and through the module); each removes its own at the end.
    , m_connectionName(u"brastovel-history-%1"_s.arg(reinterpret_cast<quintptr>(this), 0, 16))
{
}

SqliteHistoryStore::~SqliteHistoryStore()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        // The temporary handle is gone at the end of this statement; Qt wants no handle left when
        // removeDatabase runs.
        database().close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QSqlDatabase SqliteHistoryStore::database() const
{
    // Looked up by name each time, since a handle kept as a member would still be in use at
    // removeDatabase. The false stops Qt from opening the connection by itself.
    return QSqlDatabase::database(m_connectionName, false);
}

bool SqliteHistoryStore::open(const QDateTime &oldestKept)
{
    if (m_open)
        return prune(oldestKept) >= 0;
    if (m_failed)
        return false;
    const QString folder = QFileInfo(m_path).absolutePath();
    // The folder has to exist before the file can be made in it. Its own permissions are narrowed
    // too, so the path should lie in a folder that serves the history alone.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, ownerOnlyFolder) || !createOwnerOnly(m_path)
        || !QFile::setPermissions(m_path, ownerOnlyFile)) {
        fail(u"대화 기록 파일 %1을 만들 수 없습니다."_s.arg(m_path), QString());
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        fail(u"대화 기록 파일 %1을 열 수 없습니다."_s.arg(m_path), db.lastError().text());
        return false;
    }
    // Set before the remaining steps because prune at the end refuses to work without it. If a
    // step in between fails, m_failed keeps the store shut although m_open stays true.
    m_open = true;
    QSqlQuery query(db);
    // WAL: a writer killed mid-entry leaves the committed entries whole;
    // NORMAL syncs only at checkpoints, so a message costs no disk flush.
    if (!query.exec(u"PRAGMA journal_mode=WAL"_s) || !query.next()
        || query.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) != 0) {
        fail(u"대화 기록 파일 %1을 열 수 없습니다."_s.arg(m_path), query.lastError().text());
        return false;
    }
    query.exec(u"PRAGMA synchronous=NORMAL"_s);
    // In milliseconds: a statement that meets another connection's lock waits up to a second
    // before it counts as failed.
    query.exec(u"PRAGMA busy_timeout=1000"_s);
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next()) {
        fail(u"대화 기록 파일 %1을 읽을 수 없습니다."_s.arg(m_path), query.lastError().text());
        return false;
    }
    const int version = query.value(0).toInt();
    if (version > schemaVersion) {
        fail(u"대화 기록 파일 %1은 이 프로그램보다 새로운 판에서 만들어졌습니다."_s.arg(m_path), QString());
        return false;
    }
    if (version == 0 && !createSchema())
        return false;
    // The write-ahead log and its index exist now; keep them owner-only too.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s}) {
        if (QFile::exists(m_path + suffix))
            QFile::setPermissions(m_path + suffix, ownerOnlyFile);
    }
    return prune(oldestKept) >= 0;
}

bool SqliteHistoryStore::createSchema()
{
    QSqlDatabase db = database();
    // Tables and version number are committed together. If the program dies halfway, the file is
    // still at version 0 without tables, and the next open starts over.
    if (!db.transaction()) {
        fail(u"대화 기록 파일 %1을 준비할 수 없습니다."_s.arg(m_path), db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    for (const char *statement : schema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            const QString detail = query.lastError().text();
            db.rollback();
            fail(u"대화 기록 파일 %1을 준비할 수 없습니다."_s.arg(m_path), detail);
            return false;
        }
    }
    if (!query.exec(u"PRAGMA user_version=%1"_s.arg(schemaVersion)) || !db.commit()) {
        const QString detail = db.lastError().text();
        db.rollback();
        fail(u"대화 기록 파일 %1을 준비할 수 없습니다."_s.arg(m_path), detail);
        return false;
    }
    return true;
}

bool SqliteHistoryStore::run(QSqlQuery &query, const char *what)
{
    if (query.exec())
        return true;
    // what is UTF-8 Korean with %1 where the file's path goes.
    fail(QString::fromUtf8(what).arg(m_path), query.lastError().text());
    return false;
}

bool SqliteHistoryStore::add(const HistoryEntry &entry)
{
    if (!m_open || m_failed)
        return false;
    QSqlQuery query(database());
    query.prepare(u"INSERT INTO entries(userid, contact, contact_name, outgoing, sender, at, text) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)"_s);
    query.addBindValue(entry.userid);
    query.addBindValue(entry.contactKey);
    query.addBindValue(entry.contactName);
    query.addBindValue(entry.outgoing ? 1 : 0);
    query.addBindValue(entry.sender);
    // Milliseconds since 1970 in UTC, so the order by time does not depend on the time zone.
    // entries() and prune rely on the same unit.
    query.addBindValue(entry.time.toMSecsSinceEpoch());
    query.addBindValue(entry.text);
    return run(query, "대화 기록 파일 %1에 쓸 수 없습니다.");
}

QList<HistoryEntry> SqliteHistoryStore::entries(QSqlQuery &query, const char *what)
{
    QList<HistoryEntry> found;
    if (!run(query, what))
        return found;
    while (query.next()) {
        HistoryEntry entry;
        entry.id = query.value(0).toLongLong();
        entry.userid = query.value(1).toByteArray();
        entry.contactKey = query.value(2).toByteArray();
        entry.contactName = query.value(3).toString();
        entry.outgoing = query.value(4).toInt() != 0;
        entry.sender = query.value(5).toString();
        entry.time = QDateTime::fromMSecsSinceEpoch(query.value(6).toLongLong(), Qt::UTC);
        entry.text = query.value(7).toString();
        found.append(entry);
    }
    return found;
}

QList<HistoryEntry> SqliteHistoryStore::recent(const QByteArray &userid, const QByteArray &contactKey, int count)
{
    if (!m_open || m_failed || count <= 0)
        return {};
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Newest first so that LIMIT cuts off the old end, then reversed below: of entries 1 to 5 with
    // a count of 3, the query gives 5, 4, 3 and the caller gets 3, 4, 5. The id settles entries of
    // the same millisecond.
    query.prepare(u"SELECT "_s + columns
                  + u" FROM entries e WHERE e.userid = ? AND e.contact = ? ORDER BY e.at DESC, e.id DESC LIMIT ?"_s);
    query.addBindValue(userid);
    query.addBindValue(contactKey);
    query.addBindValue(count);
    QList<HistoryEntry> found = entries(query, "대화 기록 파일 %1을 읽을 수 없습니다.");
    std::reverse(found.begin(), found.end());
    return found;
}

QList<HistoryEntry> SqliteHistoryStore::following(const QByteArray &userid, const QByteArray &contactKey, qint64 fromId,
                                                  int count)
{
    if (!m_open || m_failed || count <= 0)
        return {};
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The inner select looks up the time of fromId; if that entry has been removed it gives no
    // row, and the result is empty. With ids 7 and 8 at the same millisecond and fromId 8, the id
    // condition leaves 7 out.
    query.prepare(u"SELECT "_s + columns
                  + u" FROM entries e, (SELECT at AS fromAt FROM entries WHERE id = ?) "
                    "WHERE e.userid = ? AND e.contact = ? AND (e.at > fromAt OR (e.at = fromAt AND e.id >= ?)) "
                    "ORDER BY e.at, e.id LIMIT ?"_s);
    query.addBindValue(fromId);
    query.addBindValue(userid);
    query.addBindValue(contactKey);
    query.addBindValue(fromId);
    query.addBindValue(count);
    return entries(query, "대화 기록 파일 %1을 읽을 수 없습니다.");
}

QList<HistoryEntry> SqliteHistoryStore::conversation(const QByteArray &userid, const QByteArray &contactKey)
{
    if (!m_open || m_failed)
        return {};
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(u"SELECT "_s + columns
                  + u" FROM entries e WHERE e.userid = ? AND e.contact = ? ORDER BY e.at, e.id"_s);
    query.addBindValue(userid);
    query.addBindValue(contactKey);
    return entries(query, "대화 기록 파일 %1을 읽을 수 없습니다.");
}

QList<QByteArray> SqliteHistoryStore::contacts(const QByteArray &userid)
{
    QList<QByteArray> found;
    if (!m_open || m_failed)
        return found;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(u"SELECT contact FROM entries WHERE userid = ? GROUP BY contact ORDER BY max(at) DESC"_s);
    query.addBindValue(userid);
    if (!run(query, "대화 기록 파일 %1을 읽을 수 없습니다."))
        return found;
    while (query.next())
        found.append(query.value(0).toByteArray());
    return found;
}

// False also when the store is closed or the query fails, so it does not prove that there are no
// entries.
bool SqliteHistoryStore::hasEntries(const QByteArray &userid, const QByteArray &contactKey)
{
    if (!m_open || m_failed)
        return false;
    QSqlQuery query(database());
    query.prepare(u"SELECT 1 FROM entries WHERE userid = ? AND contact = ? LIMIT 1"_s);
    query.addBindValue(userid);
    query.addBindValue(contactKey);
    return run(query, "대화 기록 파일 %1을 읽을 수 없습니다.") && query.next();
}

bool SqliteHistoryStore::removeConversation(const QByteArray &userid, const QByteArray &contactKey)
{
    if (!m_open || m_failed)
        return false;
    QSqlQuery query(database());
    query.prepare(u"DELETE FROM entries WHERE userid = ? AND contact = ?"_s);
    query.addBindValue(userid);
    query.addBindValue(contactKey);
    // True as well when nothing matched, since a DELETE without rows succeeds. The trigger takes
    // the texts out of the search index.
    return run(query, "대화 기록 파일 %1에서 지울 수 없습니다.");
}

// Three or more characters go to the trigram index, fewer to a LIKE scan. Characters are counted
// as code points: two emoji are four UTF-16 units but two characters, so they are scanned for.
QList<HistoryEntry> SqliteHistoryStore::search(const QByteArray &userid, const QString &query, int limit)
{
    if (!m_open || m_failed || query.isEmpty() || limit <= 0)
        return {};
    QSqlQuery select(database());
    select.setForwardOnly(true);
    // Trigrams count characters, not bytes or UTF-16 units.
    if (query.toUcs4().size() >= minIndexedQuery) {
        // CROSS JOIN keeps the text index the outer loop: driven by the
        // user's index instead, SQLite would run the match once per entry.
        // Entries are stored as they happen, so the newest have the highest
        // ids; the index hands them out in that order and stops at the limit.
        select.prepare(u"SELECT "_s + columns
                       + u" FROM entries_text CROSS JOIN entries e ON e.id = entries_text.rowid "
                         "WHERE entries_text MATCH ? AND e.userid = ? ORDER BY entries_text.rowid DESC LIMIT ?"_s);
        // The values are bound in the order of the question marks, which differs between the two
        // branches; here the user id and the limit follow at the end.
        select.addBindValue(matchPhrase(query));
    } else {
        // Without an index the scan is bounded: the newest entries only.
        select.prepare(u"SELECT "_s + columns
                       + u" FROM entries e WHERE e.userid = ? AND e.at >= coalesce((SELECT at FROM entries "
                         "WHERE userid = ? ORDER BY at DESC LIMIT 1 OFFSET ?), -9223372036854775807 - 1) "
                         "AND e.text LIKE ? ESCAPE '\\' ORDER BY e.at DESC, e.id DESC LIMIT ?"_s);
        select.addBindValue(userid);
        select.addBindValue(userid);
        // OFFSET 19999 lands on the 20000th newest entry, whose time becomes the lower bound. With
        // fewer entries the inner select gives NULL, and coalesce puts in the smallest 64-bit
        // number, so the user's whole history is looked through.
        select.addBindValue(maxScanned - 1);
        select.addBindValue(likePattern(query));
        select.addBindValue(std::min(limit, maxHits));
        return entries(select, "대화 기록 파일 %1에서 찾을 수 없습니다.");
    }
    select.addBindValue(userid);
    // A limit of 500 is cut to 200.
    select.addBindValue(std::min(limit, maxHits));
    return entries(select, "대화 기록 파일 %1에서 찾을 수 없습니다.");
}

int SqliteHistoryStore::prune(const QDateTime &oldestKept)
{
    if (!m_open || m_failed)
        return -1;
    QSqlQuery query(database());
    // An entry exactly at oldestKept stays.
    query.prepare(u"DELETE FROM entries WHERE at < ?"_s);
    query.addBindValue(oldestKept.toMSecsSinceEpoch());
    if (!run(query, "대화 기록 파일 %1의 오래된 기록을 지울 수 없습니다."))
        return -1;
    // 0 is a success with nothing to remove; open treats only a negative result as failure.
    return query.numRowsAffected();
}

void SqliteHistoryStore::fail(const QString &what, const QString &detail)
{
    // The first failure is the one reported; later ones are often just its consequences. Nothing
    // here clears m_failed, so working again takes a new store, as ConversationHistory makes after
    // the history was switched off and on.
    if (m_failed)
        return;
    m_failed = true;
    m_notice = what
               + u" 대화는 계속할 수 있지만 기록은 남지 않습니다. 폴더의 권한과 남은 공간을 확인한 뒤 "
                 "프로그램을 다시 시작하거나, 설정에서 대화 기록을 끄십시오."_s;
    if (!detail.isEmpty())
        m_notice += u" ("_s + detail + u")"_s;
}

std::optional<QString> SqliteHistoryStore::takeFailureNotice()
{
    if (!m_failed || m_noticeTaken)
        return std::nullopt;
    // Only the notice is used up; m_failed stays set and work remains refused.
    m_noticeTaken = true;
    return m_notice;
}
