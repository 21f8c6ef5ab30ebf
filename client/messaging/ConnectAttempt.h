#pragma once

#include <QString>
#include <chrono>
#include <string>

class QEventLoop;
class TcpClient;

// Opens a connection from the UI thread without freezing it: the name lookup
// (in a thread of its own) and the connect are waited for in a local event
// loop, so windows keep painting and handling input. The wait ends with the
// connect, with abort(), when the application quits, or when the time limit
// has passed.
class ConnectAttempt
{
public:
    explicit ConnectAttempt(std::chrono::milliseconds timeLimit);

    // Throws SocketError when the server cannot be reached in time or the
    // attempt was abandoned.
    void run(TcpClient &client, const QString &host, qint32 port);
    void abort();
    bool aborted() const { return m_aborted; }

private:
    struct Address;

    // The first address of host (numeric only when flags say so); false when none.
    static bool resolve(const std::string &host, const std::string &service, int flags, Address &result);
    // Looks host up without holding the UI; throws like run().
    Address lookUp(const QString &host, const std::string &service);
    // Runs the UI until the loop is quit; throws once abort() was called or
    // the time is up.
    void wait();
    [[noreturn]] void giveUp();
    [[noreturn]] void abandonUnlessTimedOut();

    const std::chrono::milliseconds m_timeLimit;
    QEventLoop *m_loop = nullptr;
    bool m_aborted = false;
    bool m_timedOut = false;
};
