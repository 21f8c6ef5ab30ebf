// Measures on loopback how long a server line takes from its sending to its
// handler on the UI thread, and how many lines a second reach a trivial
// handler.
#include "bench/Percentile.h"
#include "client/messaging/SocketError.h"
#include "client/messaging/TBRV.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int latencyLines = 10000;
constexpr int rateLines = 200000;
// Lines apart, as messages come: each sent 2 ms after the last was handled.
constexpr int isolatedLines = 500;
// Counted from 1, as Handler::count is: 10000 + 500 + 1 = 10501.
constexpr int firstStreamLine = latencyLines + isolatedLines + 1;

// The sending thread and the UI thread both read this clock, so their readings can be subtracted.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Counts the calling thread alone, so it has to be called on the UI thread; the server thread's
// work stays out of it.
qint64 uiCpuNs()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE. The remaining bytes
        // are then dropped without a report.
        if (n <= 0)
            return;
        sent += n;
    }
}

// The server side: first one line at a time, each sent when the previous one
// has been handled, carrying its sending time; then a stream as fast as the
// socket takes it.
class Server
{
public:
    // The kernel picks the port, and it is read back before the thread starts, so port() needs no
    // lock. The socket is already listening by then, so a client can connect before run() reaches
    // accept().
    Server()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // run() returns only after the last line of the stream has been handled, so the join waits for
    // that.
    ~Server()
    {
        m_thread.join();
        ::close(m_listener);
    }

    quint16 port() const { return m_port; }

    // Called on the UI thread at the end of each Message(); this is what releases the next line in
    // run().
    void handled()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_handled;
        m_wake.notify_one();
    }

    qint64 streamStartNs = 0;

private:
    void run()
    {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        for (int i = 0; i < latencyLines + isolatedLines; ++i) {
            {
                // Line i goes out once i lines have been handled: the first at once, the second
                // after the first. No line queues behind another, so the measured time holds no
                // waiting for earlier ones.
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [&] { return m_handled == i; });
            }
            if (i >= latencyLines)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The time is taken after the wait and the pause, so neither counts as latency.
            sendAll(fd, "H:1:" + QByteArray::number(nowNs()) + "\r\n");
        }
        {
            // The last of the spaced lines has to be handled first, or its work would run into the
            // stream's figures.
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_handled == firstStreamLine - 1; });
        }
        const QByteArray line = QByteArrayLiteral("H:01012345678:\xbe\xc8\xb3\xe7\xc7\xcf\xbc\xbc\xbf\xe4\r\n");
        // A line is 26 bytes, so a chunk is 52,000, and 100 chunks make the 200,000 lines.
        // Building it before the clock starts keeps that work out of the rate.
        QByteArray chunk;
        for (int i = 0; i < 2000; ++i)
            chunk += line;
        streamStartNs = nowNs();
        for (int sent = 0; sent < rateLines; sent += 2000)
            sendAll(fd, chunk);
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [&] { return m_handled == firstStreamLine - 1 + rateLines; });
        ::close(fd);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    // Guarded by m_lock. run() can wait for exact values because each handled line adds one.
    int m_handled = 0;
    std::thread m_thread;
};

// Takes the lines from the connection on the UI thread and keeps the figures, which main() reads
// once the event loop has ended.
class Handler : public QObject
{
public:
    explicit Handler(Server &server)
        : s(server)
    {
        // Keeps reallocation out of the timed lines.
        latencies.reserve(latencyLines);
    }

    void Message(const QByteArray &line)
    {
        ++count;
        // The UI thread's CPU time: from the first line to the last of each phase.
        if (count == 1 || count == latencyLines || count == latencyLines + 1 || count == firstStreamLine - 1
            || count == firstStreamLine)
            cpuMarksNs.push_back(uiCpuNs());
        // mid(4) skips "H:1:". The spaced lines carry a time too, but only the first 10000 are
        // recorded.
        if (count <= latencyLines) {
            const qint64 sentNs = line.mid(4).toLongLong();
            latencies.push_back(double(nowNs() - sentNs) / 1e6);
        } else if (count == firstStreamLine - 1 + rateLines) {
            streamEndNs = nowNs();
            cpuMarksNs.push_back(uiCpuNs());
            QCoreApplication::quit();
        }
        // Comes last, after the figures are taken, since it lets the server send the next line.
        s.handled();
    }

    std::vector<double> latencies;
    std::vector<qint64> cpuMarksNs;
    qint64 streamEndNs = 0;
    int count = 0;

private:
    Server &s;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Server server;
    TBRV connection(nullptr);
    Handler handler(server);
    connection.OnMessage = TLineEvent::of(&handler, &Handler::Message);
    connection.Host = u"127.0.0.1"_s;
    connection.Port = server.port();

    // Connects from within exec(), as exit(1) has no effect on a loop that is not yet running.
    QTimer::singleShot(0, [&] {
        if (!connection.Connect()) {
            std::fprintf(stderr, "cannot connect\n");
            QCoreApplication::exit(1);
        }
    });
    if (QCoreApplication::exec() != 0)
        return 1;

    std::vector<double> sorted = handler.latencies;
    std::sort(sorted.begin(), sorted.end());
    // From just before the first chunk is sent until the last line is in the handler.
    const double seconds = double(handler.streamEndNs - server.streamStartNs) / 1e9;
    std::printf("line arrival to handler on the UI thread, %d lines, one at a time:\n", latencyLines);
    std::printf("  median %.3f ms   p99 %.3f ms   max %.3f ms\n", percentile(sorted, 0.5), percentile(sorted, 0.99),
                sorted.back());
    std::printf("sustained, %d lines sent at once, trivial handler:\n", rateLines);
    std::printf("  %.0f lines/s (%.3f s)\n", double(rateLines) / seconds, seconds);
    const std::vector<qint64> &cpu = handler.cpuMarksNs;
    // Each mark is taken on entering the handler, so a pair spans one line less than its phase:
    // 9999, 499 and 199999 lines.
    std::printf("UI thread CPU per line: %.1f us one at a time, %.1f us for lines 2 ms apart, %.1f us in the stream\n",
                double(cpu[1] - cpu[0]) / 1e3 / (latencyLines - 1), double(cpu[3] - cpu[2]) / 1e3 / (isolatedLines - 1),
                double(cpu[5] - cpu[4]) / 1e3 / (rateLines - 1));
    try {
        connection.Disconnect();
    } catch (const SocketError &) {
        // The server may have closed first; "LX:" then has nowhere to go.
    }
    return 0;
}
