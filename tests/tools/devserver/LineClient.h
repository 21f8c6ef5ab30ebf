#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

// A plain client of the messaging port: writes literal lines and reads whole
// lines back, running the event loop while it waits (the server lives in the
// same thread).
class LineClient
{
public:
    explicit LineClient(quint16 port);

    bool isConnected() const;
    void send(const QByteArray &line); // adds CR LF
    void sendRaw(const QByteArray &bytes);
    // The next line without CR LF, or "<nothing>" when none came in time.
    QByteArray next(int timeoutMs = 5000);
    // True when no line arrives within the time.
    bool quietFor(int ms);
    bool waitDisconnected(int timeoutMs = 5000);

private:
    void pump();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_lines;
};
