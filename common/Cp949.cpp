#include "common/Cp949.h"

#include "common/ConversionError.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// ICU's "CP949" is IBM's code page of that number, which lacks the extension
// syllables (such as 똠); "windows-949" is the unified Hangul code page.
constexpr const char *codecName = "windows-949";

std::string quoted(const QByteArray &bytes)
{
    return "'" + bytes.toStdString() + "'";
}

// The codec gives some bytes that no character stands for a character all
// the same: 0x80 becomes U+0080, 0xFF and the user-defined pairs private-use
// characters.
bool isUndecodable(QChar c)
{
    const char16_t u = c.unicode();
    return u == QChar::ReplacementCharacter || u == 0x0080 || (u >= 0xE000 && u <= 0xF8FF);
}

bool isLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool isTrailByte(unsigned char b)
{
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

// One pass through the codec; only text with an undecodable sequence is
// taken again, a character at a time, to mark each such sequence with
// U+FFFD. clean tells whether there was none.
QString decodeMarking(const QByteArray &bytes, bool &clean)
{
    // Opening the converter costs many times what decoding a name does, and
    // a list line can bring thousands of names: each thread keeps one. Its
    // error mark never clears, so one that has seen an error is replaced.
    thread_local std::optional<QStringDecoder> decoder;
    if (!decoder)
        decoder.emplace(codecName, QStringConverter::Flag::Stateless);
    QString text = decoder->decode(bytes);
    const bool failed = decoder->hasError();
    if (failed)
        decoder.reset();
    clean = !failed && std::none_of(text.cbegin(), text.cend(), isUndecodable);
    if (clean)
        return text;

    QString marked;
    marked.reserve(bytes.size());
    thread_local QStringDecoder pairDecoder(codecName, QStringConverter::Flag::Stateless);
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            marked += QLatin1Char(char(b));
            ++i;
        } else if (isLeadByte(b) && i + 1 < bytes.size() && isTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
            const QString pair = pairDecoder.decode(QByteArrayView(bytes).sliced(i, 2));
            marked += pair.size() == 1 && !isUndecodable(pair[0]) ? pair : QString(QChar::ReplacementCharacter);
            i += 2;
        } else {
            marked += QChar::ReplacementCharacter;
            ++i;
        }
    }
    return marked;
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
    bool clean = false;
    QString text = decodeMarking(bytes, clean);
    if (!clean)
        throw ConversionError(quoted(bytes.toHex(' ')) + "은(는) 코드 페이지 949 글자가 아닙니다");
    return text;
}

QString decodeLenient(const QByteArray &bytes)
{
    bool clean = false;
    return decodeMarking(bytes, clean);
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

bool canType(QStringView text)
{
    for (const uint c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_PrivateUse:
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
        case QChar::Other_Surrogate:
            return false;
        default:
            break;
        }
    }
    return canEncode(text);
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
