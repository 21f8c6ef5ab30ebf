/*
 * Cuts received bytes into lines by moving two offsets through one buffer; bytes already returned
 * are dropped only at the next append.
 */
#include "client/messaging/LineFramer.h"

void LineFramer::append(QByteArrayView bytes)
{
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
    m_buffer.append(bytes);
}

std::optional<QByteArray> LineFramer::takeLine()
{
    const qsizetype end = m_buffer.indexOf(QByteArrayView("\r\n"), m_scan);
    if (end < 0) {
        // A trailing CR may still become a line end; everything before it cannot.
        m_scan = qMax(m_start, m_buffer.size() - 1);
        const qsizetype pending = m_buffer.size() - m_start;
        const bool trailingCr = pending > 0 && m_buffer.endsWith('\r');
        // A last CR is not counted, as its LF may follow: 16384 bytes plus CR wait, 16385 other
        // bytes throw.
        if (pending - (trailingCr ? 1 : 0) > maxLineLength)
            throw LineTooLongError("line over 16384 bytes");
        return std::nullopt;
    }
    // A line completed by a single append was never measured while unfinished.
    if (end - m_start > maxLineLength)
        throw LineTooLongError("line over 16384 bytes");
    QByteArray line = m_buffer.mid(m_start, end - m_start);
    m_start = end + 2;
    m_scan = m_start;
    return line;
}

bool LineFramer::holdsLine() const
{
    return m_buffer.indexOf(QByteArrayView("\r\n"), m_scan) >= 0;
}
