#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <stdexcept>

// Longest line the server may send, without its CR LF.
constexpr qsizetype maxLineLength = 16384;

// A line over maxLineLength, or that much text without a line end: the
// connection cannot be read any further.
class LineTooLongError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Buffers received bytes and cuts them into lines at CR LF only; a lone CR or
// LF stays part of the line. Holds at most one unfinished line plus the bytes
// of the last append.
class LineFramer
{
public:
    void append(QByteArrayView bytes);

    // The next whole line without its CR LF, or nothing while the line is
    // unfinished. Throws LineTooLongError once the limit is passed.
    std::optional<QByteArray> takeLine();
    // Whether a whole line is buffered, so that takeLine() returns one.
    bool holdsLine() const;

private:
    QByteArray m_buffer;
    qsizetype m_start = 0; // first byte not yet returned
    qsizetype m_scan = 0;  // CR LF cannot start before this position
};
