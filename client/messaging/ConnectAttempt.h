#pragma once

#include <QString>

class QEventLoop;
class TcpClient;

// Opens a connection from the UI thread without freezing it: the name lookup
// and the connect are waited for in a local event loop, so windows keep
// painting and handling input. The wait has no time limit of its own; it ends
// with the operating system's connect, with abort(), or when the application
// quits.
class ConnectAttempt
{
public:
    // Throws SocketError when the server cannot be reached or the attempt was abandoned.
    void run(TcpClient &client, const QString &host, qint32 port);
    void abort();

private:
    void wait();

    QEventLoop *m_loop = nullptr;
    bool m_aborted = false;
};
