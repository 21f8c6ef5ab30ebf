#pragma once

#include "common/CopyData.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

class QLocalSocket;

// The running client's end of the copy-data frames (common/CopyData.h): a
// local socket that only this user can reach, beside the single-instance
// lock. A frame over the size limit, one cut short, or one that does not
// arrive within a second is dropped with its connection; whole frames of
// every kind are answered and passed on. Connections that wait for their
// frame never keep a new one out: the longest waiting makes room.
class CopyDataChannel : public QObject
{
    Q_OBJECT

public:
    explicit CopyDataChannel(QObject *parent = nullptr);
    ~CopyDataChannel() override;

    // Listens at path, replacing a socket left by a client that died. False
    // when it cannot, or when a live client listens there.
    bool listen(const QString &path);
    QString path() const { return m_server.fullServerName(); }

Q_SIGNALS:
    void received(quint32 kind, const QByteArray &text);

private:
    struct Waiting
    {
        QLocalSocket *socket;
        std::shared_ptr<CopyData::FrameReader> reader;
    };

    void accept();
    qsizetype indexOf(const QLocalSocket *socket) const;
    // Takes what has arrived, without waiting for the event loop to tell.
    void readNow(QLocalSocket *socket);
    void read(QLocalSocket *socket);
    // Closes a connection still waiting for its frame; nothing otherwise.
    void drop(QLocalSocket *socket);
    void forget(const QLocalSocket *socket);

    QList<Waiting> m_waiting; // oldest first
    QLocalServer m_server;
};
