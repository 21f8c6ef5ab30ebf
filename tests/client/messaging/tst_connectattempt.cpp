#include "client/messaging/ConnectAttempt.h"
#include "client/messaging/TcpClient.h"

#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A resolver that does not answer: names ending in ".slow" are looked up
// until the test lets them go.
struct SlowResolver
{
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int looking = 0;
} slow;

} // namespace

extern "C" int getaddrinfo(const char *name, const char *service, const addrinfo *hints, addrinfo **result)
{
    const bool numericOnly = hints && (hints->ai_flags & AI_NUMERICHOST);
    if (name && !numericOnly && QByteArrayView(name).endsWith(".slow")) {
        std::unique_lock<std::mutex> guard(slow.lock);
        ++slow.looking;
        slow.changed.wait_for(guard, std::chrono::seconds(30), [] { return slow.released; });
        --slow.looking;
        slow.changed.notify_all();
        return EAI_AGAIN;
    }
    static const auto real = reinterpret_cast<decltype(&getaddrinfo)>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(name, service, hints, result);
}

namespace {

// Listens on one loopback port in both families where the system has them,
// so a name is reached whichever address it resolves to first.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof v4;
        m_v4 = listenOn(reinterpret_cast<sockaddr *>(&v4), length);
        if (m_v4 >= 0 && ::getsockname(m_v4, reinterpret_cast<sockaddr *>(&v4), &length) == 0)
            m_port = ntohs(v4.sin_port);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(m_port);
        m_v6 = listenOn(reinterpret_cast<sockaddr *>(&v6), sizeof v6);
    }
    ~LoopbackListener()
    {
        for (int fd : {m_v4, m_v6}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    quint16 port() const { return m_port; }

private:
    static int listenOn(const sockaddr *address, socklen_t length)
    {
        const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && (::bind(fd, address, length) != 0 || ::listen(fd, 4) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int m_v4 = -1;
    int m_v6 = -1;
    quint16 m_port = 0;
};

} // namespace

class TestConnectAttempt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The time limit is far beyond any lookup here: an answer that never
    // reaches the waiting loop shows as a time-out.
    void hostNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("error"); // empty: connected

        QTest::newRow("name") << u"localhost"_s << QString();
        QTest::newRow("numeric") << u"127.0.0.1"_s << QString();
        QTest::newRow("unknown name") << u"nonexistent.invalid"_s << u"메시지 서버의 주소를 찾을 수 없습니다"_s;
        QTest::newRow("no name") << QString() << u"메시지 서버의 주소를 찾을 수 없습니다"_s;
    }

    void hostNames()
    {
        QFETCH(QString, host);
        QFETCH(QString, error);

        LoopbackListener listener;
        QVERIFY(listener.port() != 0);
        TcpClient client(std::chrono::seconds(1));
        ConnectAttempt attempt(std::chrono::seconds(20));
        QString failure;
        try {
            attempt.run(client, host, listener.port());
        } catch (const SocketError &e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, error);
    }

    // Giving up does not wait for the system's lookup, and the lookup's
    // late end touches nothing of the attempt, which is gone by then.
    void abandonedLookup_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QString>("error");

        QTest::newRow("abort") << true << u"메시지 서버 연결을 그만두었습니다"_s;
        QTest::newRow("time limit") << false << u"메시지 서버 연결 시간이 초과되었습니다"_s;
    }

    void abandonedLookup()
    {
        QFETCH(bool, abort);
        QFETCH(QString, error);

        {
            const std::lock_guard<std::mutex> guard(slow.lock);
            slow.released = false;
        }
        auto attempt =
            std::make_unique<ConnectAttempt>(abort ? std::chrono::minutes(1) : std::chrono::milliseconds(200));
        if (abort)
            QTimer::singleShot(50, [&] { attempt->abort(); });
        TcpClient client(std::chrono::seconds(1));
        QString failure;
        try {
            attempt->run(client, u"server.slow"_s, 8000);
        } catch (const SocketError &e) {
            failure = QString::fromUtf8(e.what());
        }
        attempt.reset();
        bool stillLooking = false;
        {
            std::unique_lock<std::mutex> guard(slow.lock);
            stillLooking = slow.looking > 0;
            slow.released = true;
            slow.changed.notify_all();
            QVERIFY(slow.changed.wait_for(guard, std::chrono::seconds(10), [] { return slow.looking == 0; }));
        }
        // Whatever the ended lookup might have queued is delivered now.
        QCoreApplication::processEvents();
        QCOMPARE(failure, error);
        QVERIFY(stillLooking);
    }
};

QTEST_GUILESS_MAIN(TestConnectAttempt)
#include "tst_connectattempt.moc"
