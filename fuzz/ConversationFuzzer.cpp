// Incoming conversation lines, "H:" and "active:", and the texts they carry.
// Any line: the key never holds a ':', key and text put back together give
// the line again, a received text shows no "<br>" and an outgoing text
// carries no line break that would end the line early.
#include "client/conversations/ConversationPayload.h"
#include "common/Cp949.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const QByteArray prefixes[] = {"H:", "active:", ""};
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray line = prefixes[data[0] % 3] + rest;
    const QByteArray whole = trimmed(line);

    const ConversationPayload::Message message = ConversationPayload::message(line);
    check(!message.key.contains(':'));
    const qsizetype first = whole.indexOf(':');
    if (first >= 0 && whole.indexOf(':', first + 1) >= 0)
        check(whole.mid(first + 1) == message.key + ':' + message.text);
    else
        check(message.key.isEmpty());
    check(ConversationPayload::activeKey(line) == whole.mid(first + 1));

    const QByteArray shown = ConversationPayload::receivedText(rest);
    check(!shown.contains("<br>"));
    check(shown.size() <= rest.size());
    const QByteArray sent = ConversationPayload::sentText(rest);
    check(!sent.contains("\r\n"));
    check(sent.size() <= rest.size());
    return 0;
}
