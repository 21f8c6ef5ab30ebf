#pragma once

#include "client/history/HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

// The conversation history kept across sign-ins: an SQLite database that only
// its user can read, written one entry at a time so that a crash loses at most
// the entry being written. Every failure is remembered and turned into one
// Korean notice for the user; after a failure the store refuses further work
// instead of retrying on every message.
class HistoryStore
{
public:
    // Most hits a search returns; searching never reads further.
    static constexpr int maxHits = 200;
    // Queries of one or two characters have no index to use; they look
    // through this many of the newest entries only, so a search stays quick.
    static constexpr int maxScanned = 20000;

    explicit HistoryStore(QString path);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // $XDG_DATA_HOME/Brastovel/history.sqlite
    static QString defaultPath();

    // Opens or creates the database and removes the entries older than
    // oldestKept; false (with the notice set) when that fails.
    bool open(const QDateTime &oldestKept);
    bool isOpen() const { return m_open; }
    const QString &path() const { return m_path; }

    // Stores entry (its id is ignored); false, with the notice set, on failure.
    bool add(const HistoryEntry &entry);
    // The last count entries of one conversation, oldest first.
    QList<HistoryEntry> recent(const QByteArray &userid, const QByteArray &contactKey, int count);
    // At most count entries of one conversation from the entry fromId on, oldest first.
    QList<HistoryEntry> following(const QByteArray &userid, const QByteArray &contactKey, qint64 fromId, int count);
    // Every entry of one conversation, oldest first.
    QList<HistoryEntry> conversation(const QByteArray &userid, const QByteArray &contactKey);
    // The contacts the user has history with, most recent conversation first.
    QList<QByteArray> contacts(const QByteArray &userid);
    bool hasEntries(const QByteArray &userid, const QByteArray &contactKey);
    bool removeConversation(const QByteArray &userid, const QByteArray &contactKey);
    // Entries of the user whose text contains query (case-insensitive for
    // Latin letters), newest first, at most limit (capped at maxHits); a
    // query shorter than three characters looks at the newest maxScanned.
    QList<HistoryEntry> search(const QByteArray &userid, const QString &query, int limit = maxHits);
    // Removes entries older than oldestKept; the count removed, or -1.
    int prune(const QDateTime &oldestKept);

    // The Korean notice for the first failure since the store was made; empty
    // after it was taken once and while nothing failed.
    std::optional<QString> takeFailureNotice();
    bool failed() const { return m_failed; }

private:
    QSqlDatabase database() const;
    bool createSchema();
    bool run(QSqlQuery &query, const char *what);
    void fail(const QString &what, const QString &detail);
    QList<HistoryEntry> entries(QSqlQuery &query, const char *what);

    QString m_path;
    QString m_connectionName;
    bool m_open = false;
    bool m_failed = false;
    bool m_noticeTaken = false;
    QString m_notice;
};
