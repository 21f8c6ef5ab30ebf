#include "client/messaging/ConnectAttempt.h"

#include "client/messaging/TcpClient.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace {

bool connectTo(TcpClient &client, const QHostAddress &address, quint16 port)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        sockaddr_in6 target{};
        target.sin6_family = AF_INET6;
        target.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&target.sin6_addr, &bytes, sizeof target.sin6_addr);
        return client.beginConnect(reinterpret_cast<const sockaddr *>(&target), sizeof target);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address.toIPv4Address());
    return client.beginConnect(reinterpret_cast<const sockaddr *>(&target), sizeof target);
}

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

    QHostAddress address;
    if (!address.setAddress(host)) {
        QHostInfo found;
        bool done = false;
        QObject context; // an abandoned lookup's answer goes nowhere
        const int lookup = QHostInfo::lookupHost(host, &context, [&](const QHostInfo &info) {
            found = info;
            done = true;
            if (m_loop)
                m_loop->quit();
        });
        if (!done)
            wait();
        if (!done) {
            QHostInfo::abortHostLookup(lookup);
            abandonUnlessTimedOut();
        }
        if (found.error() != QHostInfo::NoError || found.addresses().isEmpty())
            throw SocketError("메시지 서버의 주소를 찾을 수 없습니다");
        address = found.addresses().constFirst();
    }

    if (connectTo(client, address, quint16(port)))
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
