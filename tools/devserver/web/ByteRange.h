#pragma once

#include <QByteArray>

namespace devserver {

// What a "Range" header asks of a body of size bytes: one range
// "bytes=first-last", "bytes=first-" or "bytes=-suffix"; anything else asks
// for the whole body.
struct ByteRange
{
    enum class Answer { Whole, Part, Unsatisfiable };
    Answer answer = Answer::Whole;
    qint64 first = 0; // the part's bytes, last included
    qint64 last = -1;

    static ByteRange of(const QByteArray &header, qint64 size);
};

} // namespace devserver
