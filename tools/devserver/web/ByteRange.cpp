/*
 * Parses a Range header against a body's size and yields first and last positions that a caller
 * can slice by when the answer is Part.
 */
#include "ByteRange.h"

#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// A number too long for 64 bits counts as past every body.
qint64 number(const QString &digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : std::numeric_limits<qint64>::max();
}

} // namespace

ByteRange ByteRange::of(const QByteArray &header, qint64 size)
{
    static const QRegularExpression range(u"^bytes=(\\d*)-(\\d*)$"_s);
    const auto match = range.match(QString::fromLatin1(header));
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return {};
    ByteRange part;
    part.answer = Answer::Part;
    if (match.captured(1).isEmpty()) { // the last bytes
        // For size 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" gives the whole body
        // from 0.
        const qint64 suffix = number(match.captured(2));
        part.first = suffix >= size ? 0 : size - suffix;
        part.last = size - 1;
        if (suffix == 0 || size == 0)
            part.answer = Answer::Unsatisfiable;
        return part;
    }
    part.first = number(match.captured(1));
    part.last = match.captured(2).isEmpty() ? size - 1 : qMin(number(match.captured(2)), size - 1);
    // "bytes=900-5000" of 1000 is cut to 900-999, while "bytes=1000-" starts past the end. An
    // empty body has last at -1, so it ends here too.
    if (part.first > part.last || part.first >= size)
        part.answer = Answer::Unsatisfiable;
    return part;
}

} // namespace devserver
