// The server's one-value answers: "P:" (a contact addition), "GG:" (a new
// group) and "RV:" (the recharge count). Any line: each reader either gives a
// value that the line really carries or fails with ConversionError; a number
// written by the server reads back as itself.
#include "client/contacts/ContactListPayload.h"
#include "client/signin/ChargeCount.h"
#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The payload as a decimal number, by a reader of its own: sign, digits, 32 bits.
bool isNumberOf(const QByteArray &payload, std::int32_t value)
{
    bool ok = false;
    const qlonglong parsed = payload.toLongLong(&ok, 10);
    return ok && parsed == value && !payload.isEmpty() && payload.front() != ' ';
}

QByteArray payloadOf(const QByteArray &line)
{
    const QByteArray s = trimmed(line);
    return s.mid(s.indexOf(':') + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    std::int32_t written = 0;
    std::memcpy(&written, data + 1, sizeof written);
    const QByteArray rest(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5));
    switch (data[0] % 3) {
    case 0: {
        const QByteArray line = "P:" + rest;
        try {
            const UserAddResult result = readUserAddResult(line);
            check(!result.code.isEmpty() && !result.code.contains(','));
            const QByteArray payload = payloadOf(line);
            check(payload == (payload.contains(',') ? result.code + ',' + result.value : result.code));
            check(!((result.code == "0" || result.code == "10") && result.value.isEmpty()));
        } catch (const ConversionError &) {
        }
        break;
    }
    case 1: {
        check(readGroupAddResult("GG:" + QByteArray::number(written) + "\r") == written);
        try {
            const std::int32_t number = readGroupAddResult("GG:" + rest);
            check(isNumberOf(payloadOf("GG:" + rest), number));
        } catch (const ConversionError &) {
        }
        break;
    }
    case 2: {
        check(readChargeCount("RV:" + QByteArray::number(written)) == written);
        try {
            const std::int32_t count = readChargeCount("RV:" + rest);
            const QByteArray text = chargeCountText("RV:" + rest);
            check(text.isEmpty() ? count == 0 : isNumberOf(text, count));
        } catch (const ConversionError &) {
        }
        break;
    }
    }
    return 0;
}
