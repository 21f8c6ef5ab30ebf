// The stand-in's reading of a "Range" header against a body size. Any header:
// a part lies inside the body, first to last; a body of no bytes has no part.
// A header "bytes=A-B" made of numbers gives exactly the bytes it names that
// the body has, "bytes=A-" the rest from A, "bytes=-N" the last N, and a
// range that starts past the end, or no bytes at all, cannot be satisfied.
#include "tools/devserver/web/ByteRange.h"

#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace devserver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 10)
        return 0;
    // The first two bytes: the body's size; the next eight: two numbers.
    const qint64 body = data[0] | (data[1] << 8);
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::memcpy(&a, data + 2, 4);
    std::memcpy(&b, data + 6, 4);
    const QByteArray header(reinterpret_cast<const char *>(data + 10), qsizetype(size - 10));

    const ByteRange any = ByteRange::of(header, body);
    if (any.answer == ByteRange::Answer::Part)
        check(0 <= any.first && any.first <= any.last && any.last < body);

    const qint64 first = a % 70000;
    const qint64 last = b % 70000;
    const ByteRange both = ByteRange::of("bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last), body);
    if (first <= last && first < body)
        check(both.answer == ByteRange::Answer::Part && both.first == first && both.last == std::min(last, body - 1));
    else
        check(both.answer == ByteRange::Answer::Unsatisfiable);

    const ByteRange from = ByteRange::of("bytes=" + QByteArray::number(first) + '-', body);
    if (first < body)
        check(from.answer == ByteRange::Answer::Part && from.first == first && from.last == body - 1);
    else
        check(from.answer == ByteRange::Answer::Unsatisfiable);

    const ByteRange suffix = ByteRange::of("bytes=-" + QByteArray::number(last), body);
    if (last > 0 && body > 0)
        check(suffix.answer == ByteRange::Answer::Part && suffix.first == std::max<qint64>(0, body - last)
              && suffix.last == body - 1);
    else
        check(suffix.answer == ByteRange::Answer::Unsatisfiable);

    // Digits past 64 bits start past every body.
    const ByteRange huge = ByteRange::of("bytes=" + QByteArray(30, '9') + '-', body);
    check(huge.answer == ByteRange::Answer::Unsatisfiable);
    return 0;
}
