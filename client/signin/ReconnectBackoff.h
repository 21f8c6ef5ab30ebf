#pragma once

#include <chrono>
#include <functional>

// The pauses between attempts to reach the messaging server again: about
// 1 s, doubling up to 60 s, each spread by up to a tenth either way so that
// clients cut off together do not all come back in the same instant.
class ReconnectBackoff
{
public:
    static constexpr std::chrono::milliseconds first{1000};
    static constexpr std::chrono::milliseconds longest{60000};

    // random gives a number in [0, 1); the default is the system's generator.
    explicit ReconnectBackoff(std::function<double()> random = {});

    // The pause before the next attempt; each call doubles the following one.
    std::chrono::milliseconds next();
    // The server answered: the next pause is the first one again.
    void reset() { m_step = first; }

private:
    std::function<double()> m_random;
    std::chrono::milliseconds m_step = first;
};
