#include "client/shell/CopyDataChannel.h"

#include "client/shell/LocalSocket.h"
#include "common/CopyData.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A sender writes its whole frame as soon as it is connected, so a frame
// that has not arrived by then never will: the connection is idle or slow,
// and goes, so that it holds no room a sender needs.
constexpr int frameWaitMs = 1000;
// Connections waiting for their frame; a new one takes the place of the one
// that has waited longest instead of being turned away.
constexpr size_t maxWaiting = 32;
constexpr int probeWaitMs = 500;
constexpr int backlog = 50;
// After the system refused to accept (out of descriptors), before trying again.
constexpr int acceptPauseMs = 100;

} // namespace

struct CopyDataChannel::Waiting
{
    FileDescriptor socket;
    QSocketNotifier *readable = nullptr;
    CopyData::FrameReader reader;
    QDeadlineTimer deadline{frameWaitMs};

    ~Waiting()
    {
        // It may be reporting right now: it goes once it has returned.
        if (readable) {
            readable->setEnabled(false);
            readable->deleteLater();
        }
    }
};

CopyDataChannel::CopyDataChannel(QObject *parent)
    : QObject(parent)
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &CopyDataChannel::dropExpired);
}

CopyDataChannel::~CopyDataChannel()
{
    // Another client may have taken the path since: only our socket goes.
    struct stat info;
    const QByteArray file = QFile::encodeName(m_path);
    if (m_listener.isValid() && ::lstat(file.constData(), &info) == 0 && info.st_dev == m_device
        && info.st_ino == m_inode)
        ::unlink(file.constData());
}

bool CopyDataChannel::listen(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    // A client that answers there is alive, and so is one whose queue is
    // full; only a dead one's socket is replaced.
    if (LocalSocket::connectTo(file, QDeadlineTimer(probeWaitMs)).isValid())
        return false;
    if (errno == EAGAIN)
        return false;

    // Bound in a folder only this user can enter, then moved into place
    // whole: nobody else can connect in between.
    QByteArray folder = file + ".XXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    const QByteArray bound = folder + "/s";
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(bound.constData());
        ::rmdir(folder.constData());
    });
    sockaddr_un address;
    if (!LocalSocket::address(bound, address))
        return false;
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    struct stat info;
    if (!listener.isValid() || ::bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(bound.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener.get(), backlog) != 0
        || ::lstat(bound.constData(), &info) != 0 || ::rename(bound.constData(), file.constData()) != 0)
        return false;

    m_path = path;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_listener = std::move(listener);
    m_incoming = new QSocketNotifier(m_listener.get(), QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &CopyDataChannel::accept);
    return true;
}

void CopyDataChannel::accept()
{
    const QPointer<CopyDataChannel> alive(this);
    for (;;) {
        FileDescriptor socket(::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.isValid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The connection stays queued; asking again at once would
                // spin until a descriptor is free.
                m_incoming->setEnabled(false);
                QTimer::singleShot(acceptPauseMs, m_incoming, [this] { m_incoming->setEnabled(true); });
            }
            return;
        }
        auto waiting = std::make_unique<Waiting>();
        Waiting *connection = waiting.get();
        connection->readable = new QSocketNotifier(socket.get(), QSocketNotifier::Read, this);
        connection->socket = std::move(socket);
        connect(connection->readable, &QSocketNotifier::activated, this, [this, connection] { read(connection); });
        m_waiting.push_back(std::move(waiting));
        scheduleExpiry();
        // A sender that wrote at once is served at once, whoever else waits.
        if (!read(connection) && !alive)
            return;
        while (m_waiting.size() > maxWaiting) {
            Waiting *oldest = m_waiting.front().get();
            // Its frame may have arrived since it was accepted.
            if (read(oldest))
                remove(oldest);
            else if (!alive)
                return;
        }
    }
}

bool CopyDataChannel::read(Waiting *connection)
{
    if (std::none_of(m_waiting.begin(), m_waiting.end(), [&](const auto &w) { return w.get() == connection; }))
        return false;
    const int fd = connection->socket.get();
    char buffer[16 * 1024];
    CopyData::FrameReader::State state = CopyData::FrameReader::State::Incomplete;
    while (state == CopyData::FrameReader::State::Incomplete) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            state = connection->reader.append(QByteArrayView(buffer, got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // Closed or broken before the frame was whole.
        state = CopyData::FrameReader::State::Refused;
    }
    if (state == CopyData::FrameReader::State::Refused) {
        remove(connection);
        return false;
    }

    CopyData::Frame frame;
    {
        const std::unique_ptr<Waiting> done = remove(connection);
        // Bytes left unread would make the close reset the connection under
        // the answer; the sender wrote no more than one frame's worth.
        for (qsizetype left = CopyData::headerSize + CopyData::maxBytes; left > 0;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                break;
            left -= got;
        }
        ::send(fd, &CopyData::taken, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        frame = done->reader.frame();
    }
    // The handler may run a nested event loop, or end this channel: nothing
    // of it is touched after.
    Q_EMIT received(frame.kind, frame.text);
    return false;
}

std::unique_ptr<CopyDataChannel::Waiting> CopyDataChannel::remove(Waiting *connection)
{
    const auto found =
        std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto &w) { return w.get() == connection; });
    if (found == m_waiting.end())
        return nullptr;
    std::unique_ptr<Waiting> removed = std::move(*found);
    m_waiting.erase(found);
    scheduleExpiry();
    return removed;
}

void CopyDataChannel::dropExpired()
{
    while (!m_waiting.empty() && m_waiting.front()->deadline.hasExpired())
        m_waiting.erase(m_waiting.begin());
    scheduleExpiry();
}

void CopyDataChannel::scheduleExpiry()
{
    if (m_waiting.empty())
        m_expiry.stop();
    else
        m_expiry.start(int(std::max<qint64>(m_waiting.front()->deadline.remainingTime(), 0)));
}
