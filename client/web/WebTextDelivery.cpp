/*
 * Splits a "key:text" message and puts the decoded text into the input box of the window the key
 * names.
 */
#include "client/web/WebTextDelivery.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"

void DeliverWebText(const QByteArray &text, const WebTextTargets &targets)
{
    const QByteArray whole = trimmed(text);
    const qsizetype colon = whole.indexOf(':');
    // Only the first colon splits: "7001:a:b" gives key "7001" and text "a:b". Without a colon the
    // key is empty and the whole message is the text.
    const QByteArray key = colon < 0 ? QByteArray() : whole.left(colon);
    const QByteArray rest = colon < 0 ? whole : whole.mid(colon + 1);

    WebTextTargets::InputBox input;
    if (key == "0")
        input = targets.groupSend ? targets.groupSend() : nullptr;
    else
        input = targets.conversation ? targets.conversation(key) : nullptr;
    if (!input)
        return;
    QString decoded;
    try {
        decoded = Cp949::decode(rest);
    } catch (const ConversionError &) {
        return; // not text the input box could hold
    }
    input(decoded);
}
