#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A messaging server on 127.0.0.1 for tests. Steps are queued by the test and
// run in order on the server's own thread; waitDone() lets the test's event
// loop run until they are all done or one failed. Expected lines are compared
// byte for byte; lines are given without their CR LF.
class ScriptedServer
{
public:
    ScriptedServer();
    ~ScriptedServer();

    quint16 port() const { return m_port; }

    // Accepts the next connection; later steps use it.
    ScriptedServer &accept();
    // Later steps use the connection accepted as number index (from 0).
    ScriptedServer &use(int index);
    ScriptedServer &expectLine(const QByteArray &line);
    // The client closes the connection with nothing more sent.
    ScriptedServer &expectClosed();
    ScriptedServer &sendLine(const QByteArray &line);
    // Sends bytes as they are, in one write.
    ScriptedServer &sendRaw(const QByteArray &bytes);
    ScriptedServer &pause(int ms);
    // The sign-in as the server answers it: expects login ("LO:" user ","
    // password), acknowledges it, answers "GC:" with groups and "AC:" with
    // contacts, and expects the client's "RC:".
    ScriptedServer &answerSignIn(const QByteArray &login, const QByteArray &groups, const QByteArray &contacts);
    ScriptedServer &close();

    // True when every queued step has run; false on the first failed step
    // (see error()) or after timeoutMs.
    bool waitDone(int timeoutMs = 10000);
    // The same without waiting: for a caller that runs its own event loop.
    bool finished() const;
    QString error() const;

private:
    struct Connection
    {
        int fd = -1;
        QByteArray pending; // received bytes not yet taken as lines
    };

    ScriptedServer &queue(std::function<void()> step);
    void run();
    bool stopping() const;
    Connection &current();
    QByteArray readLine();
    bool readMore(Connection &connection);
    void writeAll(const QByteArray &bytes);
    // Keeps a line received or sent for the report of a script that timed out.
    void note(const QByteArray &event);

    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<Connection> m_connections; // server thread only
    std::size_t m_current = 0;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_steps;
    bool m_busy = false;
    bool m_stopping = false;
    QString m_error;
    QList<QByteArray> m_seen;
    std::thread m_thread;
};
