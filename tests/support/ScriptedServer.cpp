/*
 * Plays a scripted TCP server: the test queues steps, and one background thread runs them in order
 * against real loopback sockets. The public methods such as expectLine() only append a step and
 * return, so the calls chain and the script runs while the test drives its client. A step fails by
 * throwing; run() turns the first failure into the error text and discards the steps after it. The
 * queue, the error, the busy and stopping flags and the event log are shared between threads under
 * one lock, while connections are touched by the steps alone until the thread has been joined.
 */
#include "tests/support/ScriptedServer.h"

#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// How long one step may wait for the client.
constexpr int stepTimeoutMs = 10000;

// Thrown inside a step to end the script; run() catches it and its text becomes error().
struct StepFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Keeps messages short: 100 bytes show as the first 80 followed by "... (100 bytes)".
QByteArray printable(const QByteArray &bytes)
{
    return bytes.size() > 80 ? bytes.left(80) + "... (" + QByteArray::number(bytes.size()) + " bytes)" : bytes;
}

} // namespace

// The zeroed port makes the system pick a free one, which getsockname() writes back into the
// address. The socket listens before the thread starts, so a client may connect before any accept
// step is queued.
ScriptedServer::ScriptedServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

// Steps still queued are dropped, and one waiting for the client notices the flag at its next 50
// ms poll. The sockets are closed only after the join, when no step can be using them.
ScriptedServer::~ScriptedServer()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        m_wake.notify_all();
    }
    m_thread.join();
    for (const Connection &connection : m_connections)
        ::close(connection.fd);
    ::close(m_listener);
}

ScriptedServer &ScriptedServer::queue(std::function<void()> step)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_steps.push_back(std::move(step));
    m_wake.notify_all();
    return *this;
}

void ScriptedServer::run()
{
    for (;;) {
        std::function<void()> step;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_steps.empty(); });
            if (m_stopping)
                return;
            step = std::move(m_steps.front());
            m_steps.pop_front();
            // Set under the same lock that removes the step, so finished() cannot see an empty
            // queue while the step has yet to run. After an error it stays false and the remaining
            // steps are drained without running.
            m_busy = m_error.isEmpty();
        }
        QString failure;
        if (m_busy) {
            try {
                step();
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
        }
        std::lock_guard<std::mutex> lock(m_lock);
        // Keeps the first error, including one that waitDone() set while this step was running.
        if (m_error.isEmpty())
            m_error = failure;
        m_busy = false;
    }
}

bool ScriptedServer::finished() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_error.isEmpty() || (m_steps.empty() && !m_busy);
}

// Waits with qWaitFor, which keeps processing events, so a client living in the test's thread can
// go on talking to the server. A timeout is stored as the script's error, so later steps are
// skipped, and its message ends with up to eight of the last noted events.
bool ScriptedServer::waitDone(int timeoutMs)
{
    const bool done = QTest::qWaitFor([this] { return finished(); }, timeoutMs);
    std::lock_guard<std::mutex> lock(m_lock);
    if (!done && m_error.isEmpty()) {
        // What the server saw tells a slow client from a wrong order.
        m_error =
            u"the script did not finish in %1 ms (%2 steps left); the server saw: %3"_s.arg(timeoutMs)
                .arg(m_steps.size() + (m_busy ? 1 : 0))
                .arg(m_seen.isEmpty() ? u"nothing"_s : QString::fromUtf8(m_seen.mid(m_seen.size() - 8).join(" | ")));
    }
    return m_error.isEmpty();
}

void ScriptedServer::note(const QByteArray &event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.append(event);
}

QString ScriptedServer::error() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

bool ScriptedServer::stopping() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopping;
}

// Polls in slices of 50 ms, so the step can give up on a timeout or when the server is being
// destroyed. The new connection becomes the current one for the steps that follow.
ScriptedServer &ScriptedServer::accept()
{
    return queue([this] {
        pollfd entry{m_listener, POLLIN, 0};
        for (int waited = 0; ::poll(&entry, 1, 50) == 0; waited += 50) {
            if (waited > stepTimeoutMs || stopping())
                throw StepFailed("no connection came");
        }
        Connection connection;
        connection.fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection.fd < 0)
            throw StepFailed("accept failed");
        // Sends small lines at once instead of letting the system hold them back to merge them.
        const int on = 1;
        ::setsockopt(connection.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_connections.push_back(connection);
        m_current = m_connections.size() - 1;
    });
}

// Connections are numbered from 0 in the order they were accepted. The index is checked when the
// step runs, so it may name a connection whose accept step is still queued.
ScriptedServer &ScriptedServer::use(int index)
{
    return queue([this, index] {
        if (index < 0 || std::size_t(index) >= m_connections.size())
            throw StepFailed("no such connection");
        m_current = std::size_t(index);
    });
}

ScriptedServer::Connection &ScriptedServer::current()
{
    if (m_connections.empty())
        throw StepFailed("no connection accepted");
    return m_connections[m_current];
}

// Appends whatever has arrived to the connection's pending bytes. False means that the peer closed
// or the read failed; a timeout or a stop throws instead.
bool ScriptedServer::readMore(Connection &connection)
{
    pollfd entry{connection.fd, POLLIN, 0};
    for (int waited = 0; ::poll(&entry, 1, 50) == 0; waited += 50) {
        if (waited > stepTimeoutMs || stopping())
            throw StepFailed("the client sent nothing in time; pending: "
                             + printable(connection.pending).toStdString());
    }
    char buffer[65536];
    const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false; // closed or reset
    connection.pending.append(buffer, got);
    return true;
}

// Bytes after the line stay pending for the next read: "A\r\nB" returns "A" and keeps "B" until
// its own line end arrives.
QByteArray ScriptedServer::readLine()
{
    Connection &connection = current();
    for (;;) {
        const qsizetype end = connection.pending.indexOf("\r\n");
        if (end >= 0) {
            const QByteArray line = connection.pending.left(end);
            connection.pending.remove(0, end + 2);
            note("received \"" + printable(line) + '"');
            return line;
        }
        if (!readMore(connection))
            throw StepFailed("the client closed the connection; pending: "
                             + printable(connection.pending).toStdString());
    }
}

ScriptedServer &ScriptedServer::expectLine(const QByteArray &line)
{
    return queue([this, line] {
        const QByteArray got = readLine();
        if (got != line)
            throw StepFailed("expected \"" + printable(line).toStdString() + "\", got \"" + printable(got).toStdString()
                             + "\"");
    });
}

// Reads until the connection ends and fails if anything is pending, which includes bytes left over
// from earlier reads.
ScriptedServer &ScriptedServer::expectClosed()
{
    return queue([this] {
        Connection &connection = current();
        while (readMore(connection)) {
        }
        if (!connection.pending.isEmpty())
            throw StepFailed("unexpected bytes before the close: " + printable(connection.pending).toStdString());
    });
}

void ScriptedServer::writeAll(const QByteArray &bytes)
{
    const Connection &connection = current();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error here instead of a signal that would end the test process.
        const ssize_t n = ::send(connection.fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR)
            throw StepFailed("send failed");
        if (n > 0)
            sent += n;
    }
}

// Queues the whole sign-in exchange as seven steps, so a client that sends these lines in another
// order fails at the first one that differs.
ScriptedServer &ScriptedServer::answerSignIn(const QByteArray &login, const QByteArray &groups,
                                             const QByteArray &contacts)
{
    return expectLine(login)
        .sendLine("R:ak")
        .expectLine("GC:")
        .sendLine(groups)
        .expectLine("AC:")
        .sendLine(contacts)
        .expectLine("RC:");
}

ScriptedServer &ScriptedServer::sendLine(const QByteArray &line)
{
    return queue([this, line] {
        writeAll(line + "\r\n");
        note("sent \"" + printable(line) + '"');
    });
}

// Adds no line end and notes no event, so a test can send part of a line and complete it in a
// later step.
ScriptedServer &ScriptedServer::sendRaw(const QByteArray &bytes)
{
    return queue([this, bytes] { writeAll(bytes); });
}

ScriptedServer &ScriptedServer::pause(int ms)
{
    return queue([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

// Shuts the connection down both ways but keeps its descriptor and its place in the list, so the
// numbers given to use() stay valid; the destructor closes the descriptor.
ScriptedServer &ScriptedServer::close()
{
    return queue([this] { ::shutdown(current().fd, SHUT_RDWR); });
}
