/*
 * Doubles a stored step and returns the previous one, randomly spread.
 */
#include "client/signin/ReconnectBackoff.h"

#include <QRandomGenerator>
#include <algorithm>

ReconnectBackoff::ReconnectBackoff(std::function<double()> random)
    : m_random(random ? std::move(random) : [] { return QRandomGenerator::global()->generateDouble(); })
{
}

std::chrono::milliseconds ReconnectBackoff::next()
{
    const std::chrono::milliseconds step = m_step;
    // The cap bounds the step, not the pause: 32 s doubles to 64 s, becomes 60 s, and may spread
    // to about 66 s.
    m_step = std::min(m_step * 2, longest);
    const double spread = 0.9 + 0.2 * std::clamp(m_random(), 0.0, 1.0);
    return std::chrono::milliseconds(qint64(double(step.count()) * spread));
}
