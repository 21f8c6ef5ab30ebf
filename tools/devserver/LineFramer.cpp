/*
 * Collects received bytes in m_buffer, hands out the lines completed by CR LF and keeps the rest
 * for the next append; once overflowed, it takes nothing more.
 */
#include "LineFramer.h"

namespace devserver {

QList<QByteArray> LineFramer::append(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    if (m_overflowed)
        return lines;
    m_buffer.append(bytes);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n", start);
        if (end < 0)
            break;
        if (end - start > maxLine) {
            m_overflowed = true;
            return lines;
        }
        lines.append(m_buffer.mid(start, end - start));
        start = end + 2;
    }
    // With "ab\r\ncd" start is 4 here, so "cd" stays for the next call.
    m_buffer.remove(0, start);
    // A trailing CR may still become the first half of CR LF.
    const qsizetype pending = m_buffer.endsWith('\r') ? m_buffer.size() - 1 : m_buffer.size();
    if (pending > maxLine)
        m_overflowed = true;
    return lines;
}

} // namespace devserver
