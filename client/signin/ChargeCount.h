#pragma once

#include <QByteArray>
#include <cstdint>

// "RV:" + the prepaid recharge count: 0 when nothing follows the ':'; throws
// ConversionError when the count is not a 32-bit number.
std::int32_t readChargeCount(const QByteArray &line);

// The count as the line carries it, for display (empty when none).
QByteArray chargeCountText(const QByteArray &line);
