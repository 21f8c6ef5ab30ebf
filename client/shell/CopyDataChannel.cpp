#include "client/shell/CopyDataChannel.h"

#include "common/CopyData.h"

#include <QLocalSocket>
#include <QTimer>
#include <memory>

namespace {

// A sender has this long to deliver its frame; a few may be under way at once.
constexpr int frameWaitMs = 5000;
constexpr int maxOpenConnections = 8;
constexpr int probeWaitMs = 500;

void drop(QLocalSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

CopyDataChannel::CopyDataChannel(QObject *parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(maxOpenConnections);
    connect(&m_server, &QLocalServer::newConnection, this, &CopyDataChannel::accept);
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (m_open >= maxOpenConnections) {
            drop(socket);
            continue;
        }
        ++m_open;
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        socket->setReadBufferSize(CopyData::headerSize + CopyData::maxBytes);
        QTimer::singleShot(frameWaitMs, socket, [socket] { drop(socket); });

        auto reader = std::make_shared<CopyData::FrameReader>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
            if (reader->state() != CopyData::FrameReader::State::Incomplete)
                return;
            switch (reader->append(socket->readAll())) {
            case CopyData::FrameReader::State::Incomplete:
                return;
            case CopyData::FrameReader::State::Refused:
                drop(socket);
                return;
            case CopyData::FrameReader::State::Complete:
                break;
            }
            socket->write(&CopyData::taken, 1);
            socket->disconnectFromServer();
            const CopyData::Frame frame = reader->frame();
            Q_EMIT received(frame.kind, frame.text);
        });
    }
}
