/*
 * Cuts a manifest body at its first zero byte, then scans the rest once, byte by byte, for line
 * breaks.
 */
#include "common/update/ManifestLines.h"

QList<QByteArray> SplitManifestLines(const QByteArray &body)
{
    const qsizetype zero = body.indexOf('\0');
    const QByteArray text = zero < 0 ? body : body.left(zero);

    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(text.mid(start, i - start));
        // CR LF is stepped over as one break, so "a\r\nb" gives two lines, not three.
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}
