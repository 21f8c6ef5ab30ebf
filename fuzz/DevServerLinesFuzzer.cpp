// The stand-in's reading of a client's bytes: cut into varying pieces for its
// line framer, then each line into the fields its requests read. Lines are
// never longer than the limit and hold no CR LF; every byte fed is in a line
// taken, or in the one unfinished line held, until the stream breaks; after
// that no line comes. A field split off a line gives the line back when
// joined again. A field that decodes encodes back to its bytes; an integer
// that reads prints back to the digits it was read from; a due time that
// reads is the time its five fields name.
#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "tools/devserver/LineFields.h"
#include "tools/devserver/LineFramer.h"
#include "tools/devserver/WireText.h"

#include "fuzz/FuzzCheck.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace devserver;

namespace {

void checkField(const QByteArray &field)
{
    try {
        const QString text = WireText::decode(field);
        check(WireText::encode(text) == field);
        const QDateTime due = LineFields::dueTime(text);
        if (due.isValid()) {
            const QStringList parts = text.split(QLatin1Char(','));
            check(parts.size() == 5);
            check(due.date() == QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()));
            check(due.time() == QTime(parts[3].toInt(), parts[4].toInt()));
        }
    } catch (const ConversionError &) {
    }
    try {
        const std::int32_t value = strToInt(field);
        // Read back without a sign or zeros in front, it is the same number.
        bool ok = false;
        check(field.toLongLong(&ok) == value && ok);
    } catch (const ConversionError &) {
    }
}

void checkLine(const QByteArray &line)
{
    const auto [command, payload] = LineFields::splitFirst(line, ':');
    if (payload.isEmpty() && !line.contains(':'))
        check(command == line);
    else
        check(command + ':' + payload == line && !command.contains(':'));
    // Requests cut their payload at ':' and ',' in turn.
    QByteArray rest = payload;
    for (int i = 0; i < 8 && !rest.isEmpty(); ++i) {
        const char separator = i % 2 == 0 ? ',' : ':';
        const auto [head, tail] = LineFields::splitFirst(rest, separator);
        check(!head.contains(separator));
        check(rest.contains(separator) ? head + separator + tail == rest : head == rest && tail.isEmpty());
        checkField(head);
        rest = tail;
    }
    checkField(rest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose how the rest arrives: piece sizes from 1 byte up.
    const std::size_t base = 1 + data[0] % 64;
    const std::size_t spread = 1 + std::size_t(data[1]) * 97;
    const char *bytes = reinterpret_cast<const char *>(data + 2);
    const std::size_t length = size - 2;

    LineFramer framer;
    std::size_t fed = 0;
    std::size_t taken = 0; // bytes of lines returned, with their CR LF
    for (std::size_t piece = 0; fed < length; ++piece) {
        const std::size_t step = std::min(length - fed, base + (piece * spread) % 20000);
        const bool brokenBefore = framer.overflowed();
        const QList<QByteArray> lines = framer.append(QByteArray(bytes + fed, qsizetype(step)));
        fed += step;
        check(!brokenBefore || lines.isEmpty());
        for (const QByteArray &line : lines) {
            check(line.size() <= LineFramer::maxLine);
            check(!line.contains("\r\n"));
            taken += std::size_t(line.size()) + 2;
            checkLine(line);
        }
        if (framer.overflowed())
            break;
        // What is held back is one unfinished line at most.
        check(fed - taken <= std::size_t(LineFramer::maxLine) + 1);
    }
    return 0;
}
