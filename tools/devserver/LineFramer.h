#pragma once

#include <QByteArray>
#include <QList>

namespace devserver {

// Cuts a byte stream into lines at CR LF only (a lone CR or LF stays in the
// line). A line, or a run of bytes without CR LF, longer than the limit marks
// the stream as broken.
class LineFramer
{
public:
    static constexpr qsizetype maxLine = 16384;

    // Adds received bytes and returns the lines they complete, without CR LF.
    QList<QByteArray> append(const QByteArray &bytes);
    bool overflowed() const { return m_overflowed; }

private:
    QByteArray m_buffer;
    bool m_overflowed = false;
};

} // namespace devserver
