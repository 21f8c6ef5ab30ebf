#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>

// Wire text, records and settings values are code page 949 bytes; these are
// the only places where they meet QString.
namespace Cp949 {

// Encodes text; throws ConversionError when a character has no code page 949 form.
QByteArray encode(QStringView text);

// Decodes bytes; throws ConversionError on a byte sequence that is not code page 949.
QString decode(const QByteArray &bytes);

// Decodes for display: never throws, shows an undecodable byte as U+FFFD.
QString decodeLenient(const QByteArray &bytes);

// True when every character of text has a code page 949 form.
bool canEncode(QStringView text);

// True when text may be typed into a field that travels in code page 949:
// every character has a code page 949 form, and none is a private-use, format
// or unassigned character, which the code page's user-defined rows or no
// peer at all would show.
bool canType(QStringView text);

// Length of text in code page 949 bytes; throws like encode.
qsizetype byteLength(QStringView text);

} // namespace Cp949

// Removes every leading and trailing byte up to and including the space.
QByteArray trimmed(const QByteArray &bytes);

// Optional sign and decimal digits only, within 32 bits; anything else throws
// ConversionError.
std::int32_t strToInt(const QByteArray &text);
