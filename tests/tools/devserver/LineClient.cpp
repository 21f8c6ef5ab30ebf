/*
 * Talks to the messaging port over one socket and turns its byte stream into a queue of lines.
 * Waiting is done in short qWait() steps that let the server in the same thread run; pump() then
 * moves received bytes through m_buffer into m_lines, where next() takes them in order.
 */
#include "LineClient.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTest>

LineClient::LineClient(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(5000);
    // Giving up after five seconds raises no error; isConnected() tells whether it worked.
    while (m_socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
        QTest::qWait(5);
}

bool LineClient::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void LineClient::send(const QByteArray &line)
{
    sendRaw(line + "\r\n");
}

void LineClient::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void LineClient::pump()
{
    m_buffer += m_socket.readAll();
    // Takes out complete lines only: "R:ak\r\nGR" yields "R:ak" and leaves "GR" in the buffer
    // until its end arrives.
    for (qsizetype end; (end = m_buffer.indexOf("\r\n")) >= 0;) {
        m_lines.append(m_buffer.left(end));
        m_buffer.remove(0, end + 2);
    }
}

QByteArray LineClient::next(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Pumping comes before the deadline check, so a timeout of 0 still returns a line that has
        // already arrived.
        pump();
        if (!m_lines.isEmpty())
            return m_lines.takeFirst();
        if (deadline.hasExpired())
            return QByteArrayLiteral("<nothing>");
        QTest::qWait(5);
    }
}

bool LineClient::quietFor(int ms)
{
    QTest::qWait(ms);
    pump();
    // Lines left unread from before the call also count as noise. They stay queued for next().
    return m_lines.isEmpty();
}

bool LineClient::waitDisconnected(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        QTest::qWait(5);
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}
