/*
 * Unix stream sockets are opened and waited on within a deadline. connectTo lets the connect block
 * for the time left and then hands over a non-blocking descriptor; callers use waitFor between
 * their attempts to read or write.
 */
#include "client/shell/LocalSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace LocalSocket {

bool address(const QByteArray &path, sockaddr_un &result)
{
    result = {};
    result.sun_family = AF_UNIX;
    // The name must end with a NUL inside sun_path.
    if (path.isEmpty() || size_t(path.size()) >= sizeof result.sun_path || path.contains('\0'))
        return false;
    // The reset above left zeros behind the name, which gives the ending NUL.
    std::memcpy(result.sun_path, path.constData(), size_t(path.size()));
    return true;
}

FileDescriptor connectTo(const QByteArray &path, const QDeadlineTimer &deadline)
{
    sockaddr_un target;
    if (!address(path, target)) {
        errno = ENAMETOOLONG;
        return {};
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return {};
    for (;;) {
        // A connect to a full queue waits as long as a send may; no time
        // left means no wait (zero would mean forever).
        const qint64 waitMs = deadline.remainingTime();
        const int flags = ::fcntl(socket.get(), F_GETFL);
        // Seconds and microseconds: 2500 ms become 2 and 500000. An interrupted connect comes
        // round again with only the time still left.
        const timeval limit{time_t(waitMs / 1000), suseconds_t(waitMs % 1000 * 1000)};
        if (::fcntl(socket.get(), F_SETFL, waitMs > 0 ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0
            || (waitMs > 0 && ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0))
            return {};
        if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0)
            break;
        if (errno != EINTR)
            return {};
    }
    const timeval none{0, 0};
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none) != 0
        || ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK) != 0)
        return {};
    return socket;
}

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // A passed deadline gives 0, a single look; a negative value would wait forever.
        const int ready = ::poll(&entry, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        // An error or a hang-up on fd also counts as ready, and the caller's next read or write
        // reports it.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace LocalSocket
