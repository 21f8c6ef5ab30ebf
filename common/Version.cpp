/*
 * Compares two dotted versions part by part from the left, as numbers; the first differing part
 * decides.
 */
#include "common/Version.h"

#include "common/ConversionError.h"
#include "common/Cp949.h"

#include <QList>
#include <array>

namespace {

constexpr int partCount = 4;

std::array<QByteArray, partCount> splitVersion(const QByteArray &version)
{
    const QList<QByteArray> parts = version.split('.');
    if (parts.size() > partCount)
        throw ConversionError("'" + version.toStdString() + "' 버전은 네 부분보다 깁니다");
    std::array<QByteArray, partCount> result;
    // Absent parts stay empty: "1.2" becomes "1", "2", "", "", which matters only when the first
    // two parts tie.
    for (qsizetype i = 0; i < parts.size(); ++i)
        result[i] = parts[i];
    return result;
}

} // namespace

bool IsNewerVersion(const QByteArray &current, const QByteArray &candidate)
{
    const auto currentParts = splitVersion(current);
    const auto candidateParts = splitVersion(candidate);
    for (int i = 0; i < partCount; ++i) {
        const std::int32_t candidatePart = strToInt(candidateParts[i]);
        const std::int32_t currentPart = strToInt(currentParts[i]);
        if (currentPart < candidatePart)
            return true;
        if (currentPart > candidatePart)
            return false;
    }
    return false;
}
