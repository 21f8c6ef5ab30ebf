/*
 * Fetches a URL with a hand-written HTTP/1.0 GET over a plain or TLS socket, and blocks its caller
 * in a nested event loop meanwhile. Socket signals lead to drain(), which reads pieces and hands
 * them to take(); that gathers the head, lets takeHead() judge it or follow a redirect, and passes
 * body bytes through takeBody() to the sink. Whatever ends the transfer goes through finish(),
 * whose first call decides the result. The lambdas share the locals of get() by reference, so they
 * may run only while that call is on the stack.
 */
#include "common/update/HttpDownloader.h"

#include <QEventLoop>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QPair>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the socket buffers ahead of the reader, and the piece read at a time:
// the memory a transfer holds, whatever the size of its body.
constexpr qint64 pieceSize = 256 * 1024;
// A status line and header fields; a head longer than this is not an answer.
constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr int maxRedirects = 10;
// Enough digits for any length, few enough never to overflow.
constexpr qsizetype maxLengthDigits = 15;

// A parsed reply head. Fields stay in the order received and may repeat, as Set-Cookie does.
struct Head
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> fields; // names in lower case

    // The first field of that name, which has to be given in lower case. A missing field and an
    // empty one look alike here; has() tells them apart.
    QByteArray value(const QByteArray &name) const
    {
        for (const auto &[fieldName, fieldValue] : fields) {
            if (fieldName == name)
                return fieldValue;
        }
        return {};
    }
    bool has(const QByteArray &name) const
    {
        return std::any_of(fields.begin(), fields.end(), [&](const auto &field) { return field.first == name; });
    }
};

std::optional<Head> parseHead(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    // The shortest line accepted is like "HTTP/1.1 200", 12 characters: the blank is at index 8
    // and the code at 9 to 11. The length is tested before the index is used.
    const QByteArray statusLine = lines.value(0).trimmed();
    // "HTTP/1.x NNN reason"
    if (!statusLine.startsWith("HTTP/") || statusLine.size() < 12 || statusLine[8] != ' ')
        return std::nullopt;
    const QByteArray code = statusLine.mid(9, 3);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    Head head;
    head.status = code.toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Split at the first colon only, so a Location value keeps the colons of its address. A
        // line without a colon, or with nothing before it, is skipped.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            head.fields.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    return head;
}

// Decimal digits only; nothing for anything else.
std::optional<qint64> parseLength(const QByteArray &field)
{
    if (field.isEmpty() || field.size() > maxLengthDigits)
        return std::nullopt;
    qint64 length = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "256" length goes 2, 25, 256.
        length = length * 10 + (c - '0');
    }
    return length;
}

// Where the head of a reply ends (after its empty line), or -1.
qsizetype headEnd(const QByteArray &buffer)
{
    // The search starts at the line feed that ends the last field. In "HTTP/1.0 200 OK\r\n\r\n" it
    // is found at 16, and 16 + 3 = 19 is the first byte of the body. Bare line feeds are taken as
    // well, and the earlier of the two endings wins, so an empty line inside the body is not
    // mistaken for the end of the head.
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 3;
    return lf >= 0 ? lf + 2 : -1;
}

QByteArray hostField(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 address without its brackets; they are put back so that its colons are
    // not read as the start of a port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == u"https"_s ? 443 : 80;
    // The port is named only when it differs from the scheme's own: http on 8080 adds ":8080",
    // https on 443 adds nothing.
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestFor(const QUrl &url, const QList<QNetworkCookie> &cookies)
{
    // Leaves path and query, still percent-encoded. An address with neither asks for "/", since a
    // request line needs a target.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    // HTTP/1.0 has no chunked transfer, so the body ends at its announced length or when the
    // connection closes.
    QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + hostField(url) + "\r\n";
    request += "Accept: text/html, */*\r\n";
    // Asked for explicitly, so the reply is never compressed: a small reply
    // cannot grow past its bound.
    request += "Accept-Encoding: identity\r\n";
    request += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    request += "Content-Type: text/html\r\n";
    QList<QByteArray> pairs;
    for (const QNetworkCookie &cookie : cookies)
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    if (!pairs.isEmpty())
        request += "Cookie: " + pairs.join("; ") + "\r\n";
    return request + "\r\n";
}

// Checks what a successful reply's head announces about the body that
// follows; an empty text when it fits.
QString refusedHead(const Head &head, const HttpDownloader::Limits &limits)
{
    const QByteArray encoding = head.value("content-encoding").toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return u"서버가 압축된 응답을 보냈습니다 (%1)"_s.arg(QString::fromLatin1(encoding));
    const QByteArray transfer = head.value("transfer-encoding").toLower();
    if (!transfer.isEmpty() && transfer != "identity")
        return u"업데이트 서버가 지원하지 않는 전송 방식(%1)으로 보냈습니다. UpdateHost 설정을 확인하세요."_s.arg(
            QString::fromLatin1(transfer));
    // No length is acceptable: takeBody() then enforces maxBytes as the bytes come in.
    if (!head.has("content-length"))
        return {};
    const std::optional<qint64> announced = parseLength(head.value("content-length"));
    if (!announced)
        return u"업데이트 서버가 잘못된 길이를 알렸습니다. UpdateHost 설정을 확인하세요."_s;
    // With exactSize, maxBytes is the expected size as well as the bound: for 1000, an announced
    // 999 is refused here but accepted without exactSize.
    if (limits.exactSize && *announced != limits.maxBytes)
        return u"서버가 %2바이트가 아닌 %1바이트를 보내겠다고 했습니다"_s.arg(*announced).arg(limits.maxBytes);
    if (*announced > limits.maxBytes)
        return u"서버가 허용된 %2바이트보다 많은 %1바이트를 보내겠다고 했습니다"_s.arg(*announced).arg(limits.maxBytes);
    return {};
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct SocketDeleter
{
    void operator()(QTcpSocket *socket) const
    {
        // Disconnected first, so that abort() cannot signal back into the lambdas of get().
        // Deletion is deferred because a redirect replaces the socket from inside that socket's
        // own readyRead handler.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
};
using SocketHandle = std::unique_ptr<QTcpSocket, SocketDeleter>;

// The socket's own texts are English; the user reads Korean.
QString socketErrorText(const QTcpSocket &socket, QAbstractSocket::SocketError error, const QString &host)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return u"%1이(가) 연결을 거부했습니다"_s.arg(host);
    case QAbstractSocket::HostNotFoundError:
        return u"%1을(를) 찾을 수 없습니다"_s.arg(host);
    case QAbstractSocket::SocketTimeoutError:
        return u"%1이(가) 제때 응답하지 않았습니다"_s.arg(host);
    case QAbstractSocket::NetworkError:
        return u"%1에 닿는 네트워크가 없습니다"_s.arg(host);
    case QAbstractSocket::SslHandshakeFailedError:
        return u"%1과(와) 보안 연결을 맺지 못했습니다"_s.arg(host);
    default:
        return u"%1과(와) 통신하지 못했습니다: %2"_s.arg(host, socket.errorString());
    }
}

} // namespace

HttpDownloader::HttpDownloader(QObject *parent)
    : QObject(parent)
{
}

HttpDownloader::Result HttpDownloader::get(const QUrl &url, const Limits &limits)
{
    QByteArray body;
    // Collects the body in memory, which limits.maxBytes bounds. After a failure the part already
    // received is dropped and only the error is returned.
    Result result = get(url, limits, [&body](const char *data, qint64 size) {
        body.append(data, size);
        return true;
    });
    if (result.ok)
        result.body = std::move(body);
    return result;
}

HttpDownloader::Result HttpDownloader::get(const QUrl &url, const Limits &limits, const Sink &sink)
{
    QEventLoop loop;
    bool done = false;
    QString failure;
    // An empty text means success. Later calls are ignored, so an abort or timeout is not
    // overwritten by what the socket reports afterwards.
    const auto finish = [&](const QString &why) {
        if (done)
            return;
        done = true;
        failure = why;
        loop.quit();
    };

    QTimer stall;
    stall.setSingleShot(true);
    const bool stallBounded = limits.stallLimit.count() > 0;
    // The address now being asked. Redirects change it, and the messages below read it by
    // reference, so they name the host that really failed.
    QUrl current = url;
    if (stallBounded) {
        stall.setInterval(limits.stallLimit);
        connect(&stall, &QTimer::timeout, &loop, [&] {
            finish(u"%1에서 %2초 동안 응답이 없습니다"_s.arg(current.host()).arg(limits.stallLimit.count() / 1000.0));
        });
    }
    // Restarts the stall timer. It measures silence, not total time: a slow transfer goes on as
    // long as something arrives within each interval.
    const auto progressed = [&] {
        if (stallBounded)
            stall.start();
    };
    // Runs once over the whole call, redirects included, and is not restarted by progress. A limit
    // of zero leaves it off, as with the stall timer.
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire a little early; a deadline is a promise.
    deadline.setTimerType(Qt::PreciseTimer);
    if (limits.deadline.count() > 0) {
        deadline.setInterval(limits.deadline);
        connect(&deadline, &QTimer::timeout, &loop, [&] {
            finish(
                u"업데이트 서버 %1의 응답이 %2초 안에 끝나지 않았습니다. 잠시 후 다시 시도하세요."_s.arg(current.host())
                    .arg(limits.deadline.count() / 1000.0));
        });
    }
    connect(this, &HttpDownloader::aborted, &loop, [&] { finish(u"업데이트가 취소되었습니다."_s); });

    SocketHandle socket;
    int redirects = 0;
    QByteArray head;            // the reply's head while it arrives
    qsizetype interimBytes = 0; // heads of interim answers before it
    bool inBody = false;
    qint64 bodyLength = -1; // announced, -1: until the connection ends
    qint64 received = 0;    // body bytes
    bool begun = false;
    QByteArray piece(pieceSize, Qt::Uninitialized);

    const auto complete = [&] {
        // Matters for a body without an announced length, where the close of the connection is
        // taken as the end: with 1000 bytes expected and 600 received, this makes it a failure.
        if (limits.exactSize && received != limits.maxBytes)
            finish(u"서버가 %2바이트 중 %1바이트만 보냈습니다"_s.arg(received).arg(limits.maxBytes));
        else
            finish({});
    };

    const auto takeBody = [&](const char *data, qint64 n) {
        // With 100 bytes announced and 90 received, a piece of 30 is cut to 10.
        if (bodyLength >= 0)
            n = std::min(n, bodyLength - received); // what follows the body is not ours
        // Tested before the sink is called, so the sink never gets more than maxBytes in total;
        // the piece that would cross the bound is dropped whole.
        if (received + n > limits.maxBytes) {
            finish(u"서버가 %1바이트보다 많이 보냈습니다"_s.arg(limits.maxBytes));
            return;
        }
        received += n;
        if (n > 0 && !sink(data, n)) {
            finish(u"받은 내용을 저장할 수 없습니다"_s);
            return;
        }
        // A slot may call abort() here. finish() has then run already and ignores the complete()
        // below.
        Q_EMIT work(received);
        if (bodyLength >= 0 && received == bodyLength)
            complete();
    };

    // Declared ahead of its body because takeHead() calls it for a redirect, while its own
    // handlers lead back to takeHead() through drain().
    std::function<void()> connectToCurrent;

    // The head of a reply has arrived whole; true when its body follows.
    const auto takeHead = [&](const QByteArray &text) -> bool {
        const std::optional<Head> reply = parseHead(text);
        if (!reply) {
            finish(u"업데이트 서버 %1의 응답이 HTTP가 아닙니다. UpdateHost 설정을 확인하세요."_s.arg(current.host()));
            return false;
        }
        // Cookies are stored before the status is judged, so one set along with a redirect is
        // already there for the next request.
        for (const auto &[name, value] : reply->fields) {
            if (name == "set-cookie")
                m_cookies.setCookiesFromUrl(QNetworkCookie::parseCookies(value), current);
        }
        const int status = reply->status;
        // We have no credentials to give, and the body of a challenge may
        // never end.
        if (status == 401 || status == 407) {
            finish(u"업데이트 서버가 로그인을 요구합니다(HTTP %1). 업데이트에는 로그인이 필요 없으니 UpdateHost 설정을 "
                   u"확인하세요."_s.arg(status));
            return false;
        }
        // A redirect without a Location falls through to the status test below and fails there.
        if (isRedirect(status) && reply->has("location")) {
            // Location may be relative; it is resolved against the address that sent it.
            const QUrl next = current.resolved(QUrl::fromEncoded(reply->value("location")));
            // Ten redirects are followed and the eleventh fails. A step from http to https is
            // allowed, the way back is not.
            if (++redirects > maxRedirects) {
                finish(u"업데이트 서버가 다른 주소로 너무 여러 번 보냈습니다. UpdateHost 설정을 확인하세요."_s);
            } else if (next.scheme() != u"http"_s && next.scheme() != u"https"_s) {
                finish(u"업데이트 서버가 웹 주소가 아닌 곳(%1)으로 보냈습니다. UpdateHost 설정을 확인하세요."_s.arg(
                    next.toDisplayString()));
            } else if (current.scheme() == u"https"_s && next.scheme() == u"http"_s) {
                finish(u"업데이트 서버가 암호화되지 않은 주소(%1)로 보냈습니다. UpdateHost 설정을 확인하세요."_s.arg(
                    next.toDisplayString()));
            } else {
                // Replaces the socket, so the rest of the redirect's reply is never read: inBody
                // is still false, and drain() stops once its socket is no longer the current one.
                current = next;
                connectToCurrent();
            }
            return false;
        }
        if (status < 200 || status >= 300) {
            finish(u"HTTP 상태 %1"_s.arg(status));
            return false;
        }
        const QString refused = refusedHead(*reply, limits);
        if (!refused.isEmpty()) {
            finish(refused);
            return false;
        }
        // refusedHead() has turned away a length that does not parse, so the optional holds a
        // value here.
        bodyLength = reply->has("content-length") ? *parseLength(reply->value("content-length")) : -1;
        begun = true;
        // An unknown length is reported as 0.
        Q_EMIT workBegin(std::max<qint64>(bodyLength, 0));
        inBody = true;
        // No byte will follow to make takeBody() finish an empty body.
        if (bodyLength == 0)
            complete();
        return true;
    };

    const auto take = [&](const char *data, qint64 n) {
        // Bytes of a head count as progress too.
        progressed();
        if (inBody) {
            takeBody(data, n);
            return;
        }
        head.append(data, n);
        const auto tooLong = [&] {
            finish(u"업데이트 서버 %1의 응답 헤더가 %2바이트를 넘습니다. UpdateHost 설정을 확인하세요."_s
                       .arg(current.host())
                       .arg(maxHeadBytes));
        };
        // Interim answers (1xx) come before the real one, within the same bound.
        for (;;) {
            const qsizetype end = headEnd(head);
            if (end < 0) {
                // The head is still incomplete, so the bound is tested on what has gathered so
                // far; otherwise a server that never sends the empty line could fill memory.
                if (interimBytes + head.size() > maxHeadBytes)
                    tooLong();
                return;
            }
            if (interimBytes + end > maxHeadBytes) {
                tooLong();
                return;
            }
            const QByteArray text = head.left(end);
            const QByteArray rest = head.mid(end);
            head.clear();
            // An interim answer such as "HTTP/1.1 100 Continue" is dropped, but its size still
            // counts towards the bound. What followed it may already hold the real head, so the
            // loop looks again before waiting for more.
            if (text.startsWith("HTTP/1.1 1") || text.startsWith("HTTP/1.0 1")) {
                interimBytes += end;
                head = rest;
                continue;
            }
            // The piece that ended the head may carry the first body bytes. done is tested as
            // well, because takeHead() returns true even when an empty body has completed the
            // transfer.
            if (takeHead(text) && !done && !rest.isEmpty())
                takeBody(rest.constData(), rest.size());
            return;
        }
    };

    const auto drain = [&](QTcpSocket *from) {
        // Both conditions are tested again after each piece: take() may have finished the transfer
        // or, on a redirect, put another socket in place of this one.
        while (!done && from == socket.get() && from->bytesAvailable() > 0) {
            const qint64 n = from->read(piece.data(), piece.size());
            if (n <= 0)
                return;
            take(piece.constData(), n);
        }
    };

    // The host has closed the connection: the end of a body without a length.
    const auto ended = [&](QTcpSocket *from) {
        // Bytes may still be buffered when the close is reported; they are taken before deciding
        // whether the body was complete.
        drain(from);
        if (done || from != socket.get())
            return;
        // Only a body without a length may end this way; with one, takeBody() would have finished
        // already, so the close came too early.
        if (inBody && bodyLength < 0)
            complete();
        else if (inBody)
            finish(u"서버가 %2바이트 중 %1바이트만 보냈습니다"_s.arg(received).arg(bodyLength));
        else
            finish(
                u"업데이트 서버 %1이(가) 응답 없이 연결을 끊었습니다. 잠시 후 다시 시도하세요."_s.arg(current.host()));
    };

    connectToCurrent = [&] {
        const bool secure = current.scheme() == u"https"_s;
        // Redirect targets were tested in takeHead(); this covers the address the caller gave.
        if (current.scheme() != u"http"_s && !secure) {
            finish(u"업데이트 주소(%1)가 웹 주소가 아닙니다. UpdateHost 설정을 확인하세요."_s.arg(
                current.toDisplayString()));
            return;
        }
        if (secure && !QSslSocket::supportsSsl()) {
            finish(
                u"이 시스템에서는 https 주소에 연결할 수 없습니다. UpdateHost를 http 주소로 하거나 TLS 라이브러리를 설치하세요."_s);
            return;
        }
        // Each connection starts with an empty head and a fresh bound, while the redirect count
        // and both timers carry on.
        head.clear();
        interimBytes = 0;
        socket.reset(secure ? new QSslSocket : new QTcpSocket);
        QTcpSocket *s = socket.get();
        s->setProxy(QNetworkProxy::NoProxy);
        // Qt stops reading from the network when this buffer is full, so a slow sink holds the
        // server back instead of filling memory.
        s->setReadBufferSize(pieceSize);
        const QByteArray request = requestFor(current, m_cookies.cookiesForUrl(current));
        // s is captured by value: it is a local of this lambda, which has returned by the time the
        // signal comes.
        connect(s, &QTcpSocket::readyRead, &loop, [&, s] { drain(s); });
        connect(s, &QTcpSocket::disconnected, &loop, [&, s] { ended(s); });
        connect(s, &QTcpSocket::errorOccurred, &loop, [&, s](QAbstractSocket::SocketError error) {
            // A close by the host is the normal end of an HTTP/1.0 reply, so ended() judges it.
            // disconnected may report the same close; by then done is set and nothing more
            // happens.
            if (error == QAbstractSocket::RemoteHostClosedError)
                ended(s);
            else if (s == socket.get())
                finish(socketErrorText(*s, error, current.host()));
        });
        const quint16 port = quint16(current.port(secure ? 443 : 80));
        if (secure) {
            auto *tls = static_cast<QSslSocket *>(s);
            // The request waits for encrypted, which comes after the TLS handshake; connected
            // comes before it.
            connect(tls, &QSslSocket::encrypted, &loop, [s, request] { s->write(request); });
            tls->connectToHostEncrypted(current.host(), port);
        } else {
            connect(s, &QTcpSocket::connected, &loop, [s, request] { s->write(request); });
            s->connectToHost(current.host(), port);
        }
    };

    // Started before connecting, so the stall limit covers name lookup and connection too.
    progressed();
    if (limits.deadline.count() > 0)
        deadline.start();
    m_busy = true;
    connectToCurrent();
    // An address refused at once has called finish() already. quit() has no effect on a loop that
    // is not running yet, so exec() would then wait with nothing left to end it.
    if (!done)
        loop.exec();
    m_busy = false;
    // The application may end every event loop before the transfer did.
    if (!done)
        finish(u"업데이트가 취소되었습니다."_s);
    // Cuts the connection while the locals its handlers refer to still exist.
    socket.reset();
    // Paired with workBegin: sent after a failure too, but not when no body was begun.
    if (begun)
        Q_EMIT workEnd();

    Result result;
    result.error = failure;
    // Success is the absence of a text, so each failure has to give finish() one that is not
    // empty.
    result.ok = failure.isEmpty();
    return result;
}

void HttpDownloader::abort()
{
    // Works from a slot that runs while get() waits in its loop: the signal reaches finish()
    // there. With no transfer running it does nothing, and a later get() is not affected.
    if (m_busy)
        Q_EMIT aborted(QPrivateSignal());
}
