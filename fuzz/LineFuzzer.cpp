// Feeds arbitrary byte streams, cut into varying pieces, through the line
// framer and the recognition of each line.
#include "client/messaging/LineFramer.h"
#include "client/messaging/LineKind.h"

#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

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
    try {
        for (std::size_t piece = 0; fed < length; ++piece) {
            const std::size_t step = std::min(length - fed, base + (piece * spread) % 20000);
            framer.append(QByteArrayView(bytes + fed, qsizetype(step)));
            fed += step;
            while (std::optional<QByteArray> line = framer.takeLine()) {
                check(line->size() <= maxLineLength);
                check(!line->contains("\r\n"));
                taken += std::size_t(line->size()) + 2;
                const LineKind kind = recognizeLine(*line);
                check(kind != LineKind::Ping || *line == "ping");
                check(kind != LineKind::Login_Ok || *line == "R:ak");
                check(kind != LineKind::Unknown || line->isEmpty() || !line->startsWith("H:"));
            }
            // What is held back is one unfinished line at most.
            check(fed - taken <= std::size_t(maxLineLength) + 1);
        }
    } catch (const LineTooLongError &) {
        return 0;
    }
    return 0;
}
