#include "client/shell/CopyDataChannel.h"

#include "common/CopyData.h"

#include <QLocalSocket>
#include <QTimer>
#include <memory>

namespace {

// A sender writes its whole frame as soon as it is connected, so a frame
// that has not arrived by then never will: the connection is idle or slow,
// and goes, so that it holds no room a sender needs.
constexpr int frameWaitMs = 1000;
// Connections waiting for their frame; a new one takes the place of the one
// that has waited longest instead of being turned away.
constexpr int maxWaiting = 32;
constexpr int probeWaitMs = 500;

} // namespace

CopyDataChannel::CopyDataChannel(QObject *parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &CopyDataChannel::accept);
}

CopyDataChannel::~CopyDataChannel()
{
    // The sockets are the server's children; they must not report back to a
    // channel that is going.
    const QList<QLocalSocket *> sockets = m_server.findChildren<QLocalSocket *>();
    for (QLocalSocket *socket : sockets)
        socket->disconnect(this);
}

bool CopyDataChannel::listen(const QString &path)
{
    // A client that answers there is alive; only a dead one's socket is
    // replaced (listening with access options would replace either).
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(probeWaitMs))
        return false;
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void CopyDataChannel::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        socket->setReadBufferSize(CopyData::headerSize + CopyData::maxBytes);
        m_waiting.append({socket, std::make_shared<CopyData::FrameReader>()});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        QTimer::singleShot(frameWaitMs, socket, [this, socket] { drop(socket); });
        // A sender that wrote at once is served at once, whoever else waits.
        readNow(socket);
        while (m_waiting.size() > maxWaiting) {
            QLocalSocket *oldest = m_waiting.first().socket;
            // Its frame may have arrived since it was accepted.
            readNow(oldest);
            drop(oldest);
        }
    }
}

qsizetype CopyDataChannel::indexOf(const QLocalSocket *socket) const
{
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting[i].socket == socket)
            return i;
    }
    return -1;
}

void CopyDataChannel::readNow(QLocalSocket *socket)
{
    socket->waitForReadyRead(0);
    read(socket);
}

void CopyDataChannel::read(QLocalSocket *socket)
{
    const qsizetype i = indexOf(socket);
    if (i < 0)
        return;
    const std::shared_ptr<CopyData::FrameReader> reader = m_waiting[i].reader;
    switch (reader->append(socket->readAll())) {
    case CopyData::FrameReader::State::Incomplete:
        return;
    case CopyData::FrameReader::State::Refused:
        drop(socket);
        return;
    case CopyData::FrameReader::State::Complete:
        break;
    }
    forget(socket);
    socket->write(&CopyData::taken, 1);
    socket->disconnectFromServer();
    const CopyData::Frame frame = reader->frame();
    Q_EMIT received(frame.kind, frame.text);
}

void CopyDataChannel::drop(QLocalSocket *socket)
{
    if (indexOf(socket) < 0)
        return;
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void CopyDataChannel::forget(const QLocalSocket *socket)
{
    const qsizetype i = indexOf(socket);
    if (i >= 0)
        m_waiting.removeAt(i);
}
