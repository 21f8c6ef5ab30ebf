#pragma once

#include "client/history/HistoryStore.h"

#include <QDateTime>
#include <functional>
#include <memory>

// The history as the client uses it: switched on and off by the user's
// setting without a restart, pruned to the kept period whenever it is opened
// or the period changes, and every failure handed once to the user.
class ConversationHistory
{
public:
    using Clock = std::function<QDateTime()>;

    explicit ConversationHistory(QString path, Clock clock = &QDateTime::currentDateTimeUtc);
    ~ConversationHistory();

    // Follows the setting: opens (and prunes) the database when on, closes it when off.
    void apply(bool keep, int months);
    // The open store, or none while the history is off or has failed.
    HistoryStore *store();

    void record(const QByteArray &userid, const QByteArray &contactKey, const QString &contactName, bool outgoing,
                const QString &sender, const QString &text);

    // What a conversation window shows of earlier conversations: the recent
    // entries, or when fromId is an older entry, those from it on.
    QList<HistoryEntry> earlierEntries(const QByteArray &userid, const QByteArray &contactKey, qint64 fromId = 0);

    // Receives each failure's Korean notice, once.
    std::function<void(const QString &notice)> reportFailure;
    // Hands the notice of a failure since the last call to reportFailure.
    void reportFailures();

private:
    QString m_path;
    Clock m_clock;
    std::unique_ptr<HistoryStore> m_store;
    int m_months = 0;
};
