/*
 * Takes the count after a line's first ':', as text or number.
 */
#include "client/signin/ChargeCount.h"

#include "common/Cp949.h"

QByteArray chargeCountText(const QByteArray &line)
{
    const QByteArray s = trimmed(line);
    // Without a ':' indexOf gives -1, so mid(0) keeps the whole line.
    return s.mid(s.indexOf(':') + 1);
}

std::int32_t readChargeCount(const QByteArray &line)
{
    const QByteArray count = chargeCountText(line);
    return count.isEmpty() ? 0 : strToInt(count);
}
