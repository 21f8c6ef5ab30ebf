#pragma once

#include "client/history/HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The conversation history kept across sign-ins, as the client sees it. The
// database lives in a module (brastovel-history.so) loaded when the history
// is first opened, so the SQL libraries stay out of start-up. Every failure
// is remembered and turned into one Korean notice for the user; after a
// failure the store refuses further work instead of retrying on every message.
class HistoryStore
{
public:
    // Most hits a search returns; searching never reads further.
    static constexpr int maxHits = 200;
    // Queries of one or two characters have no index to use; they look
    // through this many of the newest entries only, so a search stays quick.
    static constexpr int maxScanned = 20000;

    virtual ~HistoryStore() = default;
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // $XDG_DATA_HOME/Brastovel/history.sqlite
    static QString defaultPath();
    // Where the module is looked for: beside the program unless a test moves it.
    static void setModuleDirectory(const QString &directory);
    // A closed store of the database at path. When the module cannot be
    // loaded, a store that has failed, its notice saying what to do.
    static std::unique_ptr<HistoryStore> load(const QString &path);

    // Opens or creates the database and removes the entries older than
    // oldestKept; false (with the notice set) when that fails.
    virtual bool open(const QDateTime &oldestKept) = 0;
    virtual bool isOpen() const = 0;
    virtual const QString &path() const = 0;

    // Stores entry (its id is ignored); false, with the notice set, on failure.
    virtual bool add(const HistoryEntry &entry) = 0;
    // The last count entries of one conversation, oldest first.
    virtual QList<HistoryEntry> recent(const QByteArray &userid, const QByteArray &contactKey, int count) = 0;
    // At most count entries of one conversation from the entry fromId on, oldest first.
    virtual QList<HistoryEntry> following(const QByteArray &userid, const QByteArray &contactKey, qint64 fromId,
                                          int count) = 0;
    // Every entry of one conversation, oldest first.
    virtual QList<HistoryEntry> conversation(const QByteArray &userid, const QByteArray &contactKey) = 0;
    // The contacts the user has history with, most recent conversation first.
    virtual QList<QByteArray> contacts(const QByteArray &userid) = 0;
    virtual bool hasEntries(const QByteArray &userid, const QByteArray &contactKey) = 0;
    virtual bool removeConversation(const QByteArray &userid, const QByteArray &contactKey) = 0;
    // Entries of the user whose text contains query (case-insensitive for
    // Latin letters), newest first, at most limit (capped at maxHits); a
    // query shorter than three characters looks at the newest maxScanned.
    virtual QList<HistoryEntry> search(const QByteArray &userid, const QString &query, int limit = maxHits) = 0;
    // Removes entries older than oldestKept; the count removed, or -1.
    virtual int prune(const QDateTime &oldestKept) = 0;

    // The Korean notice for the first failure since the store was made; empty
    // after it was taken once and while nothing failed.
    virtual std::optional<QString> takeFailureNotice() = 0;
    virtual bool failed() const = 0;

protected:
    HistoryStore() = default;
};
