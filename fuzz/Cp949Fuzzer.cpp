// Code page 949 both ways. Any bytes: decoding fails only with
// ConversionError, and bytes that decode encode back to themselves; the
// lenient decoding never fails and agrees where the strict one succeeds. Any
// text: it encodes exactly when it can be encoded, to as many bytes as its
// byte length says, and decodes back to itself.
#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString lenient = Cp949::decodeLenient(bytes);
    try {
        const QString text = Cp949::decode(bytes);
        check(text == lenient);
        check(Cp949::canEncode(text));
        check(Cp949::encode(text) == bytes);
    } catch (const ConversionError &) {
    }

    // The same bytes read as UTF-16 code units, lone surrogates included.
    const QString text(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    const bool encodable = Cp949::canEncode(text);
    try {
        const QByteArray encoded = Cp949::encode(text);
        check(encodable);
        check(Cp949::byteLength(text) == encoded.size());
        check(Cp949::decode(encoded) == text);
    } catch (const ConversionError &) {
        check(!encodable);
    }
    return 0;
}
