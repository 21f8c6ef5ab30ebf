/*
 * Builds a copy-data frame as header plus bytes, and reads one back from a stream cut at arbitrary
 * points. append() collects the header, learns the byte count from it and then collects that many
 * bytes; frame() gives the content once the state is Complete. After Complete or Refused, append()
 * takes nothing more.
 */
#include "common/CopyData.h"

#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace CopyData {

QString socketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/brastovel-copydata"_s;
}

QByteArray encode(quint32 kind, const QByteArray &bytes)
{
    QByteArray frame(headerSize, '\0');
    qToBigEndian(kind, frame.data());
    qToBigEndian(quint32(bytes.size()), frame.data() + 4);
    return frame + bytes;
}

FrameReader::State FrameReader::append(QByteArrayView bytes)
{
    while (m_state == State::Incomplete && !bytes.isEmpty()) {
        // What is still missing: for a count of 5, first the 8 header bytes, then 8 + 5 - 8 = 5.
        const qsizetype wanted = (m_haveHeader ? headerSize + qsizetype(m_count) : headerSize) - m_buffer.size();
        const qsizetype step = std::min(wanted, bytes.size());
        m_buffer.append(bytes.first(step));
        bytes = bytes.sliced(step);
        if (!m_haveHeader && m_buffer.size() == headerSize) {
            m_haveHeader = true;
            m_count = qFromBigEndian<quint32>(m_buffer.constData() + 4);
            if (m_count > maxBytes) {
                m_state = State::Refused;
                m_buffer.clear();
                break;
            }
        }
        // A count of 0 completes the frame with its header.
        if (m_haveHeader && m_buffer.size() == headerSize + qsizetype(m_count))
            m_state = State::Complete;
    }
    return m_state;
}

Frame FrameReader::frame() const
{
    if (m_state != State::Complete)
        return {};
    QByteArray text = m_buffer.sliced(headerSize);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return {qFromBigEndian<quint32>(m_buffer.constData()), text};
}

} // namespace CopyData
