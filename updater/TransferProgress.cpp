#include "updater/TransferProgress.h"

#include <cmath>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 paintInterval = 300;

// Elapsed time as whole seconds of a time of day (hours wrap at 24), kept in
// 16 bits, plus the fraction of the current second.
double elapsedSeconds(qint64 elapsedMs)
{
    const qint64 hours = (elapsedMs / 3600000) % 24;
    const qint64 minutes = (elapsedMs / 60000) % 60;
    const qint64 seconds = (elapsedMs / 1000) % 60;
    const qint64 millis = elapsedMs % 1000;
    const auto whole = static_cast<std::uint16_t>(hours * 3600 + minutes * 60 + seconds);
    return whole + millis / 1000.0;
}

} // namespace

void TransferProgress::begin(qint64 max, qint64 nowMs)
{
    StartTime = nowMs;
    Speed = 0;
    NextPaint = nowMs;
    m_barMaximum = max > 0 ? max : 0;
    TotalBytes = m_barMaximum;
}

std::optional<TransferProgress::Labels> TransferProgress::work(qint64 count, qint64 nowMs)
{
    const double t = elapsedSeconds(nowMs - StartTime);
    if (t > 0)
        Speed = count / 1024.0 / t;
    if (nowMs <= NextPaint)
        return std::nullopt;
    NextPaint = nowMs + paintInterval;

    Labels labels;
    if (Speed > 0) {
        // Truncated to whole seconds and kept in 16 bits, as a negative
        // remainder (no size announced) wraps too.
        const auto remaining =
            static_cast<std::uint16_t>(static_cast<std::int64_t>(std::trunc((m_barMaximum - count) / 1024.0 / Speed)));
        labels.time = u"남은시간: %1분 %2초  (%3KB / %4KB)"_s.arg((remaining / 60) % 60)
                          .arg(remaining % 60)
                          .arg(count / 1024)
                          .arg(TotalBytes / 1024);
    }
    labels.speed = u"전송속도: %1KB / 초"_s.arg(Speed, 0, 'f', 2);
    return labels;
}

void TransferProgress::end()
{
    TotalBytes = 0;
    Speed = 0;
}
