/*
 * A client listening on a socket is asked to show its window: showWindow encodes one request, and
 * askOnce connects, sends it whole and waits for a one-byte answer. One deadline spans all
 * attempts.
 */
#include "client/shell/RunningClient.h"

#include "client/shell/LocalSocket.h"
#include "common/CopyData.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace RunningClient {
namespace {

constexpr int retryPauseMs = 100;

// After a call on fd failed: true when it is worth another try.
bool retry(int fd, short events, const QDeadlineTimer &deadline)
{
    // errno must still be that of the failed call, so nothing may come in between.
    if (errno == EINTR)
        return true;
    return (errno == EAGAIN || errno == EWOULDBLOCK) && LocalSocket::waitFor(fd, events, deadline);
}

bool askOnce(const QByteArray &socketPath, const QByteArray &frame, const QDeadlineTimer &deadline)
{
    const FileDescriptor socket = LocalSocket::connectTo(socketPath, deadline);
    if (!socket.isValid())
        return false;
    const int fd = socket.get();
    for (qsizetype sent = 0; sent < frame.size();) {
        // send may take only part of the frame. MSG_NOSIGNAL turns a closed peer into an error
        // instead of a SIGPIPE.
        const ssize_t n =
            ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (!retry(fd, POLLOUT, deadline))
            return false;
    }
    char answer = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
        if (n > 0)
            return answer == CopyData::taken;
        // 0 means the peer closed without an answer; it is tested first because errno is not set
        // then.
        if (n == 0 || !retry(fd, POLLIN, deadline))
            return false;
    }
}

} // namespace

bool showWindow(const QString &socketPath, const WindowActivation::Tokens &tokens, std::chrono::milliseconds patience)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const QByteArray frame = CopyData::encode(CopyData::showWindow, WindowActivation::encode(tokens));
    const QDeadlineTimer deadline(patience);
    // Asks at least once, even without patience; each further attempt uses a new connection and
    // sends the frame from its start.
    while (!askOnce(path, frame, deadline)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(retryPauseMs);
    }
    return true;
}

} // namespace RunningClient
