#pragma once

#include <QByteArray>

// The payloads of the conversation lines, as pure functions from line to
// fields and back.
namespace ConversationPayload {

struct Message
{
    QByteArray key;  // the sender's UserPort; empty when the line has no second ':'
    QByteArray text; // line breaks still written "<br>"
};

// A received "H:" line, whole: trimmed, the prefix up to the first ':' dropped,
// the key up to the next ':', the text everything after it (colons included).
Message message(const QByteArray &line);

// A received "active:" line, whole: trimmed, everything after the first ':'.
QByteArray activeKey(const QByteArray &line);

// A received text as shown: every "<br>" becomes CR LF; "{}" stays as it is.
QByteArray receivedText(const QByteArray &text);

// The text of an outgoing "H:" line: every CR LF becomes "{}".
QByteArray sentText(const QByteArray &text);

} // namespace ConversationPayload
