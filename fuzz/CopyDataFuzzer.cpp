// Feeds arbitrary byte streams, cut into varying pieces, through the reader
// of copy-data frames.
#include "common/CopyData.h"

#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the piece size.
    const std::size_t piece = 1 + data[0] % 32;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const std::size_t length = size - 1;

    CopyData::FrameReader reader;
    using State = CopyData::FrameReader::State;
    // With a first byte of 4 the piece size is 5, so 12 bytes arrive as 5, 5 and 2.
    for (std::size_t fed = 0; fed < length; fed += piece) {
        const std::size_t step = std::min(piece, length - fed);
        reader.append(QByteArrayView(bytes + fed, qsizetype(step)));
    }
    const CopyData::Frame frame = reader.frame();
    if (reader.state() == State::Complete) {
        // Must hold before bytes 4 to 7 are read below, or a wrongly complete reader would make
        // this check read past the input.
        check(length >= std::size_t(CopyData::headerSize));
        // Rebuilds the big-endian count without the reader: 00 00 01 02 gives 258. The casts to
        // uint8_t keep a byte above 127 from being sign-extended.
        const std::uint32_t count =
            (std::uint32_t(std::uint8_t(bytes[4])) << 24) | (std::uint32_t(std::uint8_t(bytes[5])) << 16)
            | (std::uint32_t(std::uint8_t(bytes[6])) << 8) | std::uint32_t(std::uint8_t(bytes[7]));
        check(count <= CopyData::maxBytes);
        check(frame.text.size() <= qsizetype(count));
        check(!frame.text.contains('\0'));
        check(QByteArrayView(bytes + CopyData::headerSize, frame.text.size()) == frame.text);
    } else {
        check(frame.text.isEmpty());
    }
    // Refusing takes a whole header; a shorter input must not be refused.
    if (reader.state() == State::Refused)
        check(length >= std::size_t(CopyData::headerSize));
    return 0;
}
