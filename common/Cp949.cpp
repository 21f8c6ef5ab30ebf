#include "common/Cp949.h"

#include "common/ConversionError.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <limits>

namespace {

// ICU's "CP949" is IBM's code page of that number, which lacks the extension
// syllables (such as 똠); "windows-949" is the unified Hangul code page.
constexpr const char *codecName = "windows-949";

std::string quoted(const QByteArray &bytes)
{
    return "'" + bytes.toStdString() + "'";
}

} // namespace

namespace Cp949 {

QByteArray encode(QStringView text)
{
    QStringEncoder encoder(codecName, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // The encoder substitutes silently for some characters; a round trip is the
    // dependable test that nothing was replaced.
    if (encoder.hasError() || decodeLenient(bytes) != text)
        throw ConversionError("'" + text.toString().toStdString()
                              + "'에는 코드 페이지 949로 쓸 수 없는 글자가 있습니다");
    return bytes;
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder decoder(codecName, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        throw ConversionError(quoted(bytes.toHex(' ')) + "은(는) 코드 페이지 949 글자가 아닙니다");
    return text;
}

QString decodeLenient(const QByteArray &bytes)
{
    QStringDecoder decoder(codecName, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

bool canEncode(QStringView text)
{
    try {
        encode(text);
        return true;
    } catch (const ConversionError &) {
        return false;
    }
}

qsizetype byteLength(QStringView text)
{
    return encode(text).size();
}

} // namespace Cp949

QByteArray trimmed(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= 0x20)
        --end;
    return bytes.mid(begin, end - begin);
}

std::int32_t strToInt(const QByteArray &text)
{
    const auto fail = [&]() -> std::int32_t { throw ConversionError(quoted(text) + "은(는) 올바른 정수가 아닙니다"); };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return fail();
    std::int64_t value = 0;
    const std::int64_t limit =
        negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min()) : std::numeric_limits<std::int32_t>::max();
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return fail();
        value = value * 10 + (c - '0');
        if (value > limit)
            return fail();
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}
