#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// The progress figures of one transfer and the label texts they give.
// Times are milliseconds of a monotonic clock.
class TransferProgress
{
public:
    struct Labels
    {
        std::optional<QString> time; // set when a speed is known
        QString speed;
    };

    void begin(qint64 max, qint64 nowMs);
    // Updates the speed for count bytes so far; returns the label texts when
    // they are due (at most once every 300 ms), nothing otherwise.
    std::optional<Labels> work(qint64 count, qint64 nowMs);
    void end();

    qint64 barMaximum() const { return m_barMaximum; }

    qint64 StartTime = 0;
    qint64 NextPaint = 0;
    qint64 TotalBytes = 0;
    double Speed = 0;

private:
    qint64 m_barMaximum = 0;
};
