#include "client/messaging/ConnectAttempt.h"

#include "client/messaging/TcpClient.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

struct ConnectAttempt::Address
{
    sockaddr_storage storage{};
    socklen_t length = 0;
};

namespace {

// A name lookup under way in a thread of its own. The attempt may give up on
// it (time limit, abort, quitting) while the system still looks: the thread
// then finishes alone and tells nobody.
struct Lookup
{
    std::mutex lock;
    QObject *waiter = nullptr; // told once done; cleared when given up on
    bool done = false;
    bool found = false;
};

// Told on the UI thread that the lookup has ended.
class LookupWaiter : public QObject
{
public:
    LookupWaiter(std::mutex &lock, std::function<void()> ended)
        : m_lock(lock)
        , m_ended(std::move(ended))
    {
    }

    bool event(QEvent *event) override
    {
        // Locked before the event is looked at: it was posted under this lock.
        std::unique_lock<std::mutex> guard(m_lock);
        const bool ended = event->type() == QEvent::User;
        guard.unlock();
        if (!ended)
            return QObject::event(event);
        m_ended();
        return true;
    }

private:
    std::mutex &m_lock;
    const std::function<void()> m_ended;
};

} // namespace

ConnectAttempt::ConnectAttempt(std::chrono::milliseconds timeLimit)
    : m_timeLimit(timeLimit)
{
}

void ConnectAttempt::run(TcpClient &client, const QString &host, qint32 port)
{
    if (port <= 0 || port > 65535)
        throw SocketError("메시지 서버의 포트 번호가 잘못되었습니다");

    // The limit covers the name lookup and the connect together.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait early
    QObject::connect(&limit, &QTimer::timeout, [this] {
        m_timedOut = true;
        if (m_loop)
            m_loop->quit();
    });
    limit.start(m_timeLimit);

    const std::string service = std::to_string(port);
    Address address;
    if (!resolve(host.toUtf8().toStdString(), service, AI_NUMERICHOST, address))
        address = lookUp(host, service);

    if (client.beginConnect(reinterpret_cast<const sockaddr *>(&address.storage), address.length))
        return;
    QSocketNotifier writable(qintptr(client.descriptor()), QSocketNotifier::Write);
    QObject::connect(&writable, &QSocketNotifier::activated, [this] {
        if (m_loop)
            m_loop->quit();
    });
    wait();
    writable.setEnabled(false);
    // The loop also ends when the application quits: only a finished connect counts.
    if (!client.connectFinished())
        abandonUnlessTimedOut();
    client.finishConnect();
}

bool ConnectAttempt::resolve(const std::string &host, const std::string &service, int flags, Address &result)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
        return false;
    const bool usable = found && found->ai_addrlen <= sizeof result.storage;
    if (usable) {
        std::memcpy(&result.storage, found->ai_addr, found->ai_addrlen);
        result.length = found->ai_addrlen;
    }
    ::freeaddrinfo(found);
    return usable;
}

ConnectAttempt::Address ConnectAttempt::lookUp(const QString &host, const std::string &service)
{
    // Names outside ASCII are looked up in their ASCII form.
    const std::string name = QUrl::toAce(host).toStdString();
    if (name.empty())
        throw SocketError("메시지 서버의 주소를 찾을 수 없습니다");

    // The system's lookup cannot be interrupted: it runs beside the UI, and
    // only the address it found is shared.
    const auto lookup = std::make_shared<Lookup>();
    const auto address = std::make_shared<Address>();
    LookupWaiter waiter(lookup->lock, [this] {
        if (m_loop)
            m_loop->quit();
    });
    lookup->waiter = &waiter;
    const auto giveUpOnIt = qScopeGuard([&] {
        const std::lock_guard<std::mutex> guard(lookup->lock);
        lookup->waiter = nullptr;
    });
    try {
        std::thread([lookup, address, name, service] {
            Address found;
            const bool ok = resolve(name, service, AI_ADDRCONFIG, found);
            const std::lock_guard<std::mutex> guard(lookup->lock);
            lookup->done = true;
            lookup->found = ok;
            *address = found;
            // The waiter is alive while set.
            if (lookup->waiter)
                QCoreApplication::postEvent(lookup->waiter, new QEvent(QEvent::User));
        }).detach();
    } catch (const std::system_error &) {
        throw SocketError("메시지 서버의 주소를 찾을 수 없습니다");
    }

    bool done = false;
    {
        const std::lock_guard<std::mutex> guard(lookup->lock);
        done = lookup->done;
    }
    if (!done)
        wait();
    const std::lock_guard<std::mutex> guard(lookup->lock);
    if (!lookup->done)
        abandonUnlessTimedOut();
    if (!lookup->found)
        throw SocketError("메시지 서버의 주소를 찾을 수 없습니다");
    return *address;
}

void ConnectAttempt::wait()
{
    if (m_aborted || m_timedOut)
        giveUp();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    if (m_aborted)
        giveUp();
}

void ConnectAttempt::giveUp()
{
    throw SocketError(m_timedOut && !m_aborted ? "메시지 서버 연결 시간이 초과되었습니다"
                                               : "메시지 서버 연결을 그만두었습니다");
}

void ConnectAttempt::abandonUnlessTimedOut()
{
    // Neither the connect nor the time limit ended the wait: the application is quitting.
    if (!m_timedOut)
        m_aborted = true;
    giveUp();
}

void ConnectAttempt::abort()
{
    m_aborted = true;
    if (m_loop)
        m_loop->quit();
}
