#pragma once

#include <QByteArray>
#include <QString>

namespace devserver {

// The messaging wire's edge: code page 949 bytes on one side, stored text on
// the other.
namespace WireText {

// Strict: throws ConversionError on bytes that are not code page 949.
QString decode(const QByteArray &bytes);

// A character the code page cannot hold (only possible in a hand-edited data
// file) goes out as "?".
QByteArray encode(const QString &text);

} // namespace WireText

} // namespace devserver
