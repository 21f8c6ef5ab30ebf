#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

// The running client's end of the copy-data frames (common/CopyData.h): a
// local socket that only this user can reach, beside the single-instance
// lock. A frame over the size limit, one cut short, or one that does not
// arrive in time is dropped with its connection; whole frames of every kind
// are answered and passed on.
class CopyDataChannel : public QObject
{
    Q_OBJECT

public:
    explicit CopyDataChannel(QObject *parent = nullptr);

    // Listens at path, replacing a socket left by a client that died. False
    // when it cannot, or when a live client listens there.
    bool listen(const QString &path);
    QString path() const { return m_server.fullServerName(); }

Q_SIGNALS:
    void received(quint32 kind, const QByteArray &text);

private:
    void accept();

    int m_open = 0; // outlives the server, whose sockets count themselves out
    QLocalServer m_server;
};
