#pragma once

#include <QDeadlineTimer>
#include <QTest>
#include <functional>

// Polls what another process is doing (a window, a file, a child) until it
// holds or the time is up; false on time-out so the caller can say what it saw.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}
