#include "client/history/ConversationHistory.h"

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
        m_store = std::make_unique<HistoryStore>(m_path);
    m_months = months;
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

void ConversationHistory::reportFailures()
{
    if (!m_store)
        return;
    if (const std::optional<QString> notice = m_store->takeFailureNotice(); notice && reportFailure)
        reportFailure(*notice);
}
