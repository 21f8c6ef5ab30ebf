#include "client/contacts/ContactListPayload.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"

namespace {

// The trimmed line after its first ":" (empty when nothing follows it).
QByteArray payloadOf(const QByteArray &line)
{
    const QByteArray s = trimmed(line);
    const qsizetype colon = s.indexOf(':');
    return colon < 0 ? s : s.mid(colon + 1);
}

// Takes the text before the first `separator` and removes it with the
// separator; without one, leaves s as it is and returns the whole of s or
// nothing, as the field calls for.
QByteArray takeUntil(QByteArray &s, char separator, bool wholeRestWhenMissing)
{
    const qsizetype at = s.indexOf(separator);
    if (at < 0)
        return wholeRestWhenMissing ? s : QByteArray();
    QByteArray field = s.left(at);
    s.remove(0, at + 1);
    return field;
}

} // namespace

void readGroupList(const QByteArray &line, const std::function<void(AGroup)> &onGroup)
{
    QByteArray s = payloadOf(line);
    while (!s.isEmpty() && s.contains(',')) {
        AGroup group;
        group.GroupNum = strToInt(takeUntil(s, ',', false));
        group.GroupName = takeUntil(s, '/', true);
        onGroup(group);
    }
}

void readContactList(const QByteArray &line, const std::function<void(ABuddy)> &onContact)
{
    QByteArray s = payloadOf(line);
    while (!s.isEmpty() && s.contains(',')) {
        ABuddy buddy;
        buddy.GroupNum = strToInt(takeUntil(s, ',', false));
        // These searches run on past the entry's "/" on purpose: the format
        // has no other way to find the fields.
        buddy.NickName = takeUntil(s, ',', false);
        buddy.Phone = takeUntil(s, ',', false);
        buddy.VtNumber = takeUntil(s, ',', false);
        buddy.UserPort = takeUntil(s, ',', false);
        buddy.ListFlag = strToInt(takeUntil(s, '/', true));
        onContact(buddy);
    }
}

UserAddResult readUserAddResult(const QByteArray &line)
{
    const QByteArray s = payloadOf(line);
    const qsizetype comma = s.indexOf(',');
    UserAddResult result;
    result.code = comma < 0 ? s : s.left(comma);
    result.value = comma < 0 ? QByteArray() : s.mid(comma + 1);
    if (result.code.isEmpty())
        throw ConversionError("the answer to a contact addition has no code");
    if ((result.code == "0" || result.code == "10") && result.value.isEmpty())
        throw ConversionError("the answer to a contact addition has no value");
    return result;
}

std::int32_t readGroupAddResult(const QByteArray &line)
{
    return strToInt(payloadOf(line));
}
