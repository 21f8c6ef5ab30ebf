#pragma once

#include "client/messaging/SocketError.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <mutex>

struct sockaddr;

// One TCP connection, used by the UI thread (connect, send, close) and by its
// receive thread (wait, receive, send). The descriptor is released only when
// the last user drops the object, so a closed connection's number is never
// reused under a thread that still holds it.
class TcpClient
{
public:
    // writeTimeLimit: how long one line may take to go out.
    explicit TcpClient(std::chrono::milliseconds writeTimeLimit);
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    // Starts a non-blocking connect; true when it completed at once.
    bool beginConnect(const sockaddr *address, unsigned addressLength);
    int descriptor() const { return m_fd; }
    // True once a connect under way has succeeded or failed.
    bool connectFinished() const;
    // Result of a connect that was under way: throws SocketError if it failed.
    void finishConnect();

    // Waits up to timeoutMs for something to read (or an error); true if so.
    bool waitReadable(int timeoutMs) const;
    // Reads what is there into buffer; throws SocketError when the peer has
    // closed the connection or it broke.
    qsizetype receive(char *buffer, qsizetype size);

    // Writes text and CR LF as one piece, never interleaved with another
    // sender's line. Throws SocketError on failure, also when the line has
    // not gone out within the write time limit (a peer that stopped reading);
    // every later line then fails at once.
    void sendLine(const QByteArray &text);

    // A line that waits for room in a full send buffer gives up (within one
    // 100 ms step) and every later line fails too: the peer has stopped
    // reading. Lines begun after this call are not affected.
    void abandonStuckWrite() { ++m_abandonGeneration; }

    // Ends the connection in both directions; waiting calls return.
    void close();
    bool isClosed() const { return m_closed.load(); }

private:
    const std::chrono::milliseconds m_writeTimeLimit;
    int m_fd = -1;
    std::atomic<bool> m_closed{false};
    std::mutex m_writeLock;
    bool m_stalled = false; // a write timed out; under m_writeLock
    std::atomic<unsigned> m_abandonGeneration{0};
};
