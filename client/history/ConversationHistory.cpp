/*
 * Puts a switchable history in front of a HistoryStore: apply creates, opens or drops the store,
 * and record and earlierEntries work through store(), which yields null unless the store is open
 * and has not failed. Both then call reportFailures, so a failure they cause reaches the user
 * straight away. apply has to run with keep set before entries can be stored or read.
 */
#include "client/history/ConversationHistory.h"

#include <algorithm>

namespace {

constexpr int recentShown = 50;
constexpr int maxShownFromMatch = 200;

} // namespace

ConversationHistory::ConversationHistory(QString path, Clock clock)
    : m_path(std::move(path))
    , m_clock(std::move(clock))
{
}

ConversationHistory::~ConversationHistory() = default;

void ConversationHistory::apply(bool keep, int months)
{
    if (!keep) {
        m_store.reset();
        return;
    }
    // A store that failed is tried afresh once the user switches it on again.
    if (m_store && m_months == months)
        return;
    if (!m_store)
        m_store = HistoryStore::load(m_path);
    m_months = months;
    // On a store already open this only prunes. With 6 months, 31 August gives the last day of
    // February as the limit.
    m_store->open(m_clock().addMonths(-months));
    reportFailures();
}

HistoryStore *ConversationHistory::store()
{
    return m_store && m_store->isOpen() && !m_store->failed() ? m_store.get() : nullptr;
}

void ConversationHistory::record(const QByteArray &userid, const QByteArray &contactKey, const QString &contactName,
                                 bool outgoing, const QString &sender, const QString &text)
{
    HistoryStore *open = store();
    if (!open)
        return;
    open->add(HistoryEntry{0, userid, contactKey, contactName, outgoing, sender, m_clock(), text});
    reportFailures();
}

QList<HistoryEntry> ConversationHistory::earlierEntries(const QByteArray &userid, const QByteArray &contactKey,
                                                        qint64 fromId)
{
    HistoryStore *open = store();
    if (!open)
        return {};
    QList<HistoryEntry> entries = open->recent(userid, contactKey, recentShown);
    // With 120 entries, a match at the 100th is among the last 50 and changes nothing, while one
    // at the 30th loads the 30th to the 120th.
    const bool shown = std::any_of(entries.cbegin(), entries.cend(),
                                   [fromId](const HistoryEntry &entry) { return entry.id == fromId; });
    // Opened at an older match: from it on, so it is there to scroll to.
    if (fromId != 0 && !shown)
        entries = open->following(userid, contactKey, fromId, maxShownFromMatch);
    reportFailures();
    return entries;
}

void ConversationHistory::reportFailures()
{
    if (!m_store)
        return;
    if (const std::optional<QString> notice = m_store->takeFailureNotice(); notice && reportFailure)
        reportFailure(*notice);
}
