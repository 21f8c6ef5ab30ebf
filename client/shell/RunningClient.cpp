#include "client/shell/RunningClient.h"

#include "common/CopyData.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace RunningClient {
namespace {

constexpr int retryPauseMs = 100;

bool askOnce(const QString &socketPath, const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(CopyData::encode(CopyData::showWindow, {}));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == CopyData::taken;
}

} // namespace

bool showWindow(const QString &socketPath, std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    while (!askOnce(socketPath, deadline)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(retryPauseMs);
    }
    return true;
}

} // namespace RunningClient
