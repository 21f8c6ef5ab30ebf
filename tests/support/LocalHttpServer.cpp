/*
 * Serves canned HTTP answers over loopback sockets, all driven by Qt signals and timers, so the
 * thread that owns the server must run an event loop. A new connection gets a buffer that fills
 * until one whole request is there; the request is then recorded, its path's hook runs, and the
 * stored response or a 404 is sent. The head is written at once, while the body follows in pieces
 * or single bytes paced by the socket or a timer. State kept for one connection lives in shared
 * pointers held by its lambdas, so it goes away with the socket.
 */
#include "tests/support/LocalHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both the largest single write and the level of unsent bytes at which feeding pauses, so fewer
// than 512 KiB wait in the socket at once.
constexpr qsizetype pieceSize = 256 * 1024;

// Hands the body to the socket a piece at a time as earlier pieces leave, so
// a large body is not copied whole into the socket's buffer, then closes. An
// endless body starts again at its end; a stalled one stops without closing.
void sendBody(QTcpSocket *socket, const LocalHttpServer::Response &response)
{
    // The lambdas below outlive this call, so they capture this implicitly shared copy rather than
    // the caller's response.
    const QByteArray body = response.body;
    if (response.trickleMs > 0 && !body.isEmpty()) {
        // As a child of the socket the timer dies with it, so no tick can write to a deleted
        // socket.
        auto *timer = new QTimer(socket);
        auto offset = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, offset, endless = response.endless, timer] {
            if (*offset == body.size() && endless)
                *offset = 0;
            socket->write(body.constData() + *offset, 1);
            // With the body "ab", the second tick brings the offset to 2 and closes; an endless
            // body instead keeps 2 until the next tick wraps it to 0.
            if (++*offset == body.size() && !endless) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(response.trickleMs);
        return;
    }
    // A stall point past the end is cut to the body's size: stallAfter 10 with 4 bytes sends 4,
    // and the connection still stays open.
    const qsizetype end =
        response.stallAfter >= 0 ? std::min<qsizetype>(response.stallAfter, body.size()) : body.size();
    // An empty body cannot be endless: the loop below would write zero bytes forever.
    const bool endless = response.endless && !body.isEmpty();
    auto offset = std::make_shared<qsizetype>(0);
    // The lambda needs the handle of its own connection, which exists only after connect()
    // returns, so the handle is kept in a shared slot filled in later.
    auto feeding = std::make_shared<QMetaObject::Connection>();
    const auto feed = [socket, body, end, endless, stalls = response.stallAfter >= 0, offset, feeding] {
        while ((endless || *offset < end) && socket->bytesToWrite() < pieceSize) {
            if (endless && *offset == body.size())
                *offset = 0;
            // A finite body of 600 KiB goes out as 256, 256 and 88 KiB.
            const qsizetype n = std::min(pieceSize, (endless ? body.size() : end) - *offset);
            socket->write(body.constData() + *offset, n);
            *offset += n;
        }
        if (!endless && *offset == end) {
            // Disconnected before closing, because the bytes still leaving the socket emit
            // bytesWritten and would enter this branch again.
            QObject::disconnect(*feeding);
            if (!stalls)
                socket->disconnectFromHost();
        }
    };
    *feeding = QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
    // The first call is made by hand, since bytesWritten comes only after something was written;
    // with an empty body it closes right away.
    feed();
}

// Returns the first Content-Length found in the head. A missing, unreadable or negative value
// gives 0, so the request counts as complete once its head has ended.
qsizetype contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return std::max<qsizetype>(0, line.mid(colon + 1).trimmed().toLongLong());
    }
    return 0;
}

} // namespace

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

bool LocalHttpServer::listen()
{
    // Port 0 lets the system choose a free port, which baseUrl() reads back; the URL is therefore
    // usable only after this succeeded.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(server_.serverPort());
}

void LocalHttpServer::setResponse(const QByteArray &path, const Response &response)
{
    responses_.insert(path, response);
}

void LocalHttpServer::setBody(const QByteArray &path, const QByteArray &body)
{
    Response response;
    response.body = body;
    setResponse(path, response);
}

void LocalHttpServer::onRequest(const QByteArray &path, std::function<void()> hook)
{
    hooks_.insert(path, std::move(hook));
}

// Compares the path as it was sent, query included: a request for "/a?x=1" is answered as "/a" but
// not counted under "/a".
int LocalHttpServer::requestCount(const QByteArray &path) const
{
    int count = 0;
    for (const Request &request : requests_)
        count += request.path == path ? 1 : 0;
    return count;
}

void LocalHttpServer::accept()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // One request per connection: its head and the body its length
        // announces; anything after that is ignored.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (*answered || end < 0)
                return;
            const QByteArray head = buffer->left(end);
            const qsizetype length = contentLength(head);
            // The 4 is the blank line's CR LF CR LF: a head of 50 bytes announcing 10 needs 64
            // bytes before it is answered.
            if (buffer->size() < end + 4 + length)
                return;
            *answered = true;
            answer(socket, head, buffer->mid(end + 4, length));
        });
    }
}

void LocalHttpServer::answer(QTcpSocket *socket, const QByteArray &head, const QByteArray &body)
{
    const QList<QByteArray> lines = head.split('\n');
    // value() yields empty strings for missing parts, so a malformed request line is still
    // recorded and ends in a 404.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request{requestLine.value(0), requestLine.value(1), {}, body};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Recorded before the hook runs, so the hook already finds this request in requests().
    requests_.append(request);

    // The response is looked up only after the hook returns, so a hook may still set the answer to
    // the very request that triggered it.
    const QByteArray path = request.path.split('?').first();
    if (const auto hook = hooks_.value(path))
        hook();

    Response response;
    if (responses_.contains(path)) {
        response = responses_.value(path);
    } else {
        response.status = 404;
        response.body = QByteArrayLiteral("not found");
    }
    // The client may hang up during the delay, which deletes the socket; the guard and the timer's
    // context object both keep the answer from being written then.
    QPointer<QTcpSocket> guarded(socket);
    const auto send = [guarded, response] {
        if (!guarded)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        if (response.announceLength) {
            const qint64 length = response.claimedLength >= 0 ? response.claimedLength : response.body.size();
            out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        out += "\r\n";
        guarded->write(out);
        sendBody(guarded, response);
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, send);
    else
        send();
}
