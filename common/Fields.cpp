#include "common/Fields.h"

QByteArray GetField(const QByteArray &text, int index)
{
    // Positions are 1-based; a stop of 0 means no comma was found.
    qsizetype start = 0;
    qsizetype stop = 0;
    for (int i = 0; i < index; ++i) {
        start = stop + 1;
        const qsizetype comma = text.indexOf(',', start - 1);
        stop = comma < 0 ? 0 : comma + 1;
    }
    const qsizetype length = stop - start;
    if (length <= 0)
        return {};
    return text.mid(start - 1, length);
}
