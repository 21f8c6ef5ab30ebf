// The group send's lines and their acknowledgement. Any text: what travels
// is code page 949 without a line feed, so the "PS:" line stays one line,
// and it decodes to the text with its line breaks as "{}". Any line and
// pending request: only "R:ak" acknowledges, and only a "PS" or "PP" request
// gets a group send's success text.
#include "client/groupsend/GroupSendLine.h"
#include "client/messaging/LineKind.h"
#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // A request name, the line that answers it and the text of a send, split at NUL.
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray cmdType = parts.value(0);
    const QByteArray line = parts.value(1);
    const QString text = QString::fromUtf8(parts.value(2));

    const bool groupSend = cmdType == "PS" || cmdType == "PP";
    check(GroupSendLine::acknowledgement(cmdType).isEmpty() != groupSend);
    check((recognizeLine(line) == LineKind::Login_Ok) == (line == "R:ak"));

    try {
        const QByteArray wire = GroupSendLine::wireText(text);
        check(!wire.contains('\n'));
        QString expected = text;
        expected.replace(u"\r\n"_s, u"{}"_s).replace(u'\n', u"{}"_s);
        check(Cp949::decode(wire) == expected);
        const QByteArray sent = GroupSendLine::immediate("01012345678", "0101,0102", wire);
        check(sent.startsWith("PS:01012345678,0101,0102:") && !sent.contains('\n'));
    } catch (const ConversionError &) {
        check(!Cp949::canEncode(text));
    }
    return 0;
}
