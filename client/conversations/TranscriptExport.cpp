/*
 * Turns transcript entries into the bytes of a saved file, as rich text or as plain text. For rich
 * text, names and message lines pass through escaped, which takes their code page 949 bytes from
 * codePageBytes and writes those above 127 as hex, so the result is pure ASCII. For plain text the
 * same lines are wrapped first, gathered in one string and converted to UTF-8 at the end. The
 * functions keep no state between calls.
 */
#include "client/conversations/TranscriptExport.h"

#include "common/Cp949.h"

using namespace Qt::StringLiterals;

namespace TranscriptExport {

namespace {

// 4 and 8 pixels at 96 dpi: 15 twips a pixel.
constexpr int nameSpaceBeforeTwips = 60;
constexpr int messageIndentTwips = 120;
constexpr int fontHalfPoints = 18; // 9 points
constexpr int textWidth = 80;

QByteArray codePageBytes(const QString &text)
{
    if (Cp949::canEncode(text))
        return Cp949::encode(text);
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size();) {
        // A surrogate pair is taken as one character, so an emoji becomes a single '?' and not
        // two.
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QStringView character = QStringView(text).mid(at, length);
        bytes += Cp949::canEncode(character) ? Cp949::encode(character) : QByteArray("?");
        at += length;
    }
    return bytes;
}

// RTF text: its own control characters escaped, every other byte outside
// printable ASCII as \'hh.
QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (const char c : codePageBytes(text)) {
        // Plain char may be signed; without the cast a byte such as 0xb0 would be negative and
        // give wrong hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (byte == '\t') {
            // The blank ends the control word and is not part of the text.
            out += "\\tab ";
        } else if (byte < 0x20 || byte > 0x7f) {
            // Two digits are required, so 0x0a is padded to "0a"; 가, the bytes b0 a1, becomes
            // \'b0\'a1.
            out += "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QByteArray rtf(const QList<TranscriptEntry> &entries)
{
    // The colour table starts with an empty entry, the automatic colour 0, which makes grey \cf1
    // and black \cf2.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg949\\deff0\r\n"
                     "{\\fonttbl{\\f0\\fnil\\fcharset129 "
                     + escaped(u"굴림"_s)
                     + ";}}\r\n"
                       "{\\colortbl;\\red128\\green128\\blue128;\\red0\\green0\\blue0;}\r\n";
    const QByteArray size = "\\fs" + QByteArray::number(fontHalfPoints);
    for (const TranscriptEntry &entry : entries) {
        // \pard and \plain drop the formatting of the paragraph before, so font, size and colour
        // are set again for each paragraph.
        out += "\\pard\\sb" + QByteArray::number(nameSpaceBeforeTwips) + "\\plain\\f0" + size + "\\cf1 "
               + escaped(entry.name) + "\\par\r\n";
        for (const QString &line : entry.lines)
            out += "\\pard\\li" + QByteArray::number(messageIndentTwips) + "\\plain\\f0" + size + "\\cf2 "
                   + escaped(line) + "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

// Width must be at least 1, or the loop would never shorten the rest. An empty line gives one
// empty piece, which keeps blank lines in the saved text.
QStringList wrapped(const QString &line, int width)
{
    QStringList pieces;
    QString rest = line;
    while (rest.size() > width) {
        // The search starts at index width itself, so a piece may fill the width exactly. With
        // width 5, "abc defgh" is cut at the blank at 3 into "abc" and "defgh".
        qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), width);
        // With no blank, or only one at the very start, the line is cut hard at width; cutting at
        // 0 would give an empty piece.
        if (cut <= 0) {
            pieces.append(rest.left(width));
            rest = rest.mid(width);
        } else {
            pieces.append(rest.left(cut));
            rest = rest.mid(cut + 1);
        }
    }
    pieces.append(rest);
    return pieces;
}

QByteArray text(const QList<TranscriptEntry> &entries)
{
    QString out;
    const auto add = [&out](const QString &line) {
        for (const QString &piece : wrapped(line, textWidth))
            out += piece + QLatin1Char('\n');
    };
    for (const TranscriptEntry &entry : entries) {
        add(entry.name);
        for (const QString &line : entry.lines)
            add(line);
    }
    return out.toUtf8();
}

} // namespace TranscriptExport
