// The transcript's rich-text export. Any names and lines: the document's
// braces balance, and a small reader of our own finds one paragraph per name
// and per line, each giving back its text (a character the code page cannot
// hold as '?').
#include "client/conversations/TranscriptExport.h"
#include "common/Cp949.h"
#include "fuzz/FuzzCheck.h"

#include <QList>
#include <cctype>
#include <cstddef>
#include <cstdint>

namespace {

// The text of every \par-ended paragraph at the document's own level;
// the header's groups (font and colour tables) are skipped.
QList<QByteArray> readParagraphs(const QByteArray &rtf)
{
    QList<QByteArray> paragraphs;
    QByteArray current;
    int depth = 0;
    for (qsizetype at = 0; at < rtf.size();) {
        const char c = rtf.at(at);
        if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            check(depth >= 0);
            ++at;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        if (c != '\\') {
            if (depth == 1)
                current += c;
            ++at;
            continue;
        }
        check(at + 1 < rtf.size());
        const char next = rtf.at(at + 1);
        if (next == '\\' || next == '{' || next == '}') {
            if (depth == 1)
                current += next;
            at += 2;
        } else if (next == '\'') {
            check(at + 3 < rtf.size());
            bool ok = false;
            const int byte = rtf.mid(at + 2, 2).toInt(&ok, 16);
            check(ok);
            if (depth == 1)
                current += char(byte);
            at += 4;
        } else {
            qsizetype end = at + 1;
            while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf.at(end))))
                ++end;
            check(end > at + 1);
            const QByteArray word = rtf.mid(at + 1, end - at - 1);
            if (end < rtf.size() && rtf.at(end) == '-')
                ++end;
            while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf.at(end))))
                ++end;
            if (end < rtf.size() && rtf.at(end) == ' ')
                ++end;
            if (depth == 1 && word == "par") {
                paragraphs.append(current);
                current.clear();
            } else if (depth == 1 && word == "tab") {
                current += '\t';
            } else if (depth == 1 && word == "pard") {
                current.clear();
            }
            at = end;
        }
    }
    check(depth == 0);
    return paragraphs;
}

// The text as the export must give it back.
QString expectedText(const QString &text)
{
    QString expected;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QStringView character = QStringView(text).mid(at, length);
        expected += Cp949::canEncode(character) ? character.toString() : QStringLiteral("?");
        at += length;
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // UTF-16 text: a line starting with U+0001 starts an entry and names it.
    const QString input(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    QList<TranscriptEntry> entries;
    for (const QString &piece : input.split(u'\n')) {
        if (entries.isEmpty() || piece.startsWith(QChar(1)))
            entries.append({piece.startsWith(QChar(1)) ? piece.mid(1) : piece, {}});
        else
            entries.last().lines.append(piece);
    }
    QStringList expected;
    for (const TranscriptEntry &entry : entries) {
        expected.append(expectedText(entry.name));
        for (const QString &line : entry.lines)
            expected.append(expectedText(line));
    }

    const QList<QByteArray> paragraphs = readParagraphs(TranscriptExport::rtf(entries));
    check(paragraphs.size() == expected.size());
    for (qsizetype i = 0; i < paragraphs.size(); ++i)
        check(Cp949::decode(paragraphs[i]) == expected[i]);
    return 0;
}
