/*
 * Carries one non-blocking TCP connection through connecting, sending lines, receiving bytes and
 * shutting down. A connect that does not complete in beginConnect is polled with connectFinished
 * and then settled by finishConnect. Waiting for the socket happens in poll: in waitReadable
 * before a receive, and in short steps inside sendLine. Failures surface as SocketError. Senders
 * take turns on m_writeLock, while close and abandonStuckWrite reach a waiting sender through
 * atomics.
 */
#include "client/messaging/TcpClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char *what, int error)
{
    throw SocketError(std::string(what) + " (" + std::strerror(error) + ")");
}

} // namespace

TcpClient::TcpClient(std::chrono::milliseconds writeTimeLimit)
    : m_writeTimeLimit(writeTimeLimit)
{
}

TcpClient::~TcpClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TcpClient::beginConnect(const sockaddr *address, unsigned addressLength)
{
    m_fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        fail("통신 소켓을 만들 수 없습니다", errno);
    // Lines are small and each is one write: send them at once.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(m_fd, address, addressLength) == 0)
        return true;
    if (errno != EINPROGRESS)
        fail("메시지 서버에 연결할 수 없습니다", errno);
    return false;
}

bool TcpClient::connectFinished() const
{
    // poll reports errors and hang-ups unasked, so a failed connect also counts as finished;
    // finishConnect tells the two apart.
    pollfd entry{m_fd, POLLOUT, 0};
    return ::poll(&entry, 1, 0) > 0;
}

void TcpClient::finishConnect()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        fail("메시지 서버에 연결할 수 없습니다", errno);
    if (error != 0)
        fail("메시지 서버에 연결할 수 없습니다", error);
}

bool TcpClient::waitReadable(int timeoutMs) const
{
    pollfd entry{m_fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    // A timeout or a signal gives false. Another poll error gives true, so that a following
    // receive can report it.
    return ready > 0 || (ready < 0 && errno != EINTR);
}

// A result of 0 means nothing is there yet, not the end, which throws. size must be above zero,
// since recv returns 0 for an empty buffer too.
qsizetype TcpClient::receive(char *buffer, qsizetype size)
{
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, size_t(size), MSG_DONTWAIT);
        if (got > 0)
            return got;
        if (got == 0)
            throw SocketError("메시지 서버가 연결을 끊었습니다");
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        fail("메시지 서버에서 받을 수 없습니다", errno);
    }
}

void TcpClient::sendLine(const QByteArray &text)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray line = text + QByteArrayLiteral("\r\n");
    // Set before the lock is taken, so waiting behind another sender uses up this line's time as
    // well. It is checked only when the send buffer is full: with 250 ms left the polls last at
    // most 100, 100 and 50 ms, then the line gives up.
    const Clock::time_point deadline = Clock::now() + m_writeTimeLimit;
    const unsigned generation = m_abandonGeneration.load();
    // A sender stuck before this one gives up by its own, earlier deadline.
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_stalled)
        throw SocketError("앞서 메시지 서버로 보내기가 시간 초과되었습니다");
    qsizetype sent = 0;
    while (sent < line.size()) {
        if (m_closed.load() || m_fd < 0)
            throw SocketError("메시지 서버에 연결되어 있지 않습니다");
        const ssize_t n = ::send(m_fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail("메시지 서버로 보낼 수 없습니다", errno);
        // The peer is not reading; wait in steps so a close is noticed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || m_abandonGeneration.load() != generation) {
            // Part of the line may be out: nothing may follow it.
            m_stalled = true;
            throw SocketError("메시지 서버로 보내기가 시간 초과되었습니다");
        }
        pollfd entry{m_fd, POLLOUT, 0};
        ::poll(&entry, 1, int(std::min<qint64>(left.count(), 100)));
    }
}

void TcpClient::close()
{
    // Only the first call shuts the socket down. The descriptor stays open until the destructor,
    // and shutdown wakes threads waiting in poll.
    if (m_closed.exchange(true) || m_fd < 0)
        return;
    ::shutdown(m_fd, SHUT_RDWR);
}
