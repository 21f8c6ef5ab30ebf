#pragma once

#include "client/history/HistoryStore.h"

class QSqlDatabase;
class QSqlQuery;

// The history in an SQLite database that only its user can read, written one
// entry at a time so that a crash loses at most the entry being written.
// Built into the module brastovel-history, which hands it to the client.
class SqliteHistoryStore final : public HistoryStore
{
public:
    explicit SqliteHistoryStore(QString path);
    ~SqliteHistoryStore() override;

    bool open(const QDateTime &oldestKept) override;
    bool isOpen() const override { return m_open; }
    const QString &path() const override { return m_path; }

    bool add(const HistoryEntry &entry) override;
    QList<HistoryEntry> recent(const QByteArray &userid, const QByteArray &contactKey, int count) override;
    QList<HistoryEntry> following(const QByteArray &userid, const QByteArray &contactKey, qint64 fromId,
                                  int count) override;
    QList<HistoryEntry> conversation(const QByteArray &userid, const QByteArray &contactKey) override;
    QList<QByteArray> contacts(const QByteArray &userid) override;
    bool hasEntries(const QByteArray &userid, const QByteArray &contactKey) override;
    bool removeConversation(const QByteArray &userid, const QByteArray &contactKey) override;
    QList<HistoryEntry> search(const QByteArray &userid, const QString &query, int limit = maxHits) override;
    int prune(const QDateTime &oldestKept) override;

    std::optional<QString> takeFailureNotice() override;
    bool failed() const override { return m_failed; }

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
