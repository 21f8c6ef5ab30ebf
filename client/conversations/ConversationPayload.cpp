/*
 * Splits received conversation lines into key and text, and turns line break marks into CR LF and
 * back.
 */
#include "client/conversations/ConversationPayload.h"

#include "common/Cp949.h"

namespace ConversationPayload {

namespace {

QByteArray afterFirstColon(const QByteArray &line)
{
    // Without a colon indexOf gives -1, so the cut starts at 0 and the whole line is kept.
    return line.mid(line.indexOf(':') + 1);
}

} // namespace

// "H:5001:at 10:30" gives the key "5001" and the text "at 10:30".
Message message(const QByteArray &line)
{
    const QByteArray rest = afterFirstColon(trimmed(line));
    const qsizetype colon = rest.indexOf(':');
    if (colon < 0)
        return {QByteArray(), rest};
    return {rest.left(colon), rest.mid(colon + 1)};
}

QByteArray activeKey(const QByteArray &line)
{
    return afterFirstColon(trimmed(line));
}

QByteArray receivedText(const QByteArray &text)
{
    return QByteArray(text).replace("<br>", "\r\n");
}

QByteArray sentText(const QByteArray &text)
{
    return QByteArray(text).replace("\r\n", "{}");
}

} // namespace ConversationPayload
