/*
 * Converts between code page 949 bytes and QString through Cp949; encoding tries the whole text
 * first and goes character by character only when that throws, so one bad character costs only
 * itself.
 */
#include "WireText.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"

namespace devserver {

namespace WireText {

QString decode(const QByteArray &bytes)
{
    return Cp949::decode(bytes);
}

QByteArray encode(const QString &text)
{
    try {
        return Cp949::encode(text);
    } catch (const ConversionError &) {
        QByteArray out;
        for (const QChar c : text)
            out.append(Cp949::canEncode(QStringView(&c, 1)) ? Cp949::encode(QStringView(&c, 1))
                                                            : QByteArrayLiteral("?"));
        return out;
    }
}

} // namespace WireText

} // namespace devserver
