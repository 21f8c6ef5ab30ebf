/*
 * Makes HTTP requests to a loopback port while the test's event loop keeps turning, so a server in
 * the same thread can answer. Ordinary requests go through QNetworkAccessManager and finish();
 * httpRaw() writes to a socket instead, for bytes that Qt would not send. Forms need a token and a
 * cookie from an earlier page, so WebSession keeps both between requests and renews the token from
 * every page it receives.
 */
#include "HttpFetch.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QNetworkRequest request(quint16 port, const QString &pathAndQuery)
{
    return QNetworkRequest(QUrl(u"http://127.0.0.1:%1%2"_s.arg(port).arg(pathAndQuery)));
}

HttpResult finish(QNetworkReply *reply)
{
    // Takes ownership, so the reply is deleted here, before the caller's manager goes away.
    std::unique_ptr<QNetworkReply> owned(reply);
    QDeadlineTimer deadline(10000);
    while (!reply->isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    HttpResult result;
    // If the deadline passed or no answer came, the attribute is unset and the status stays 0,
    // which callers can tell from any HTTP status.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->rawHeader("Content-Type");
    result.contentRange = reply->rawHeader("Content-Range");
    return result;
}

// The token of the form on a page of the stand-in.
QByteArray tokenOn(const QByteArray &page)
{
    // A page without such a field gives no match, and captured(1) is then empty; callers take an
    // empty token to mean that there is no form.
    static const QRegularExpression field(u"name=\"token\" value=\"([0-9a-f]+)\""_s);
    return field.match(QString::fromUtf8(page)).captured(1).toLatin1();
}

} // namespace

HttpResult httpGet(quint16 port, const QString &pathAndQuery, const QByteArray &range)
{
    QNetworkAccessManager manager;
    QNetworkRequest r = request(port, pathAndQuery);
    if (!range.isEmpty())
        r.setRawHeader("Range", range);
    return finish(manager.get(r));
}

FormGrant formGrant(quint16 port, const QString &pathAndQuery)
{
    QNetworkAccessManager manager;
    const HttpResult page = finish(manager.get(request(port, pathAndQuery)));
    FormGrant grant;
    grant.token = tokenOn(page.body);
    // The manager's own jar has stored the cookies of the page just fetched. They are looked up
    // for the root path, so a cookie limited to a deeper path is not found.
    const QList<QNetworkCookie> cookies = manager.cookieJar()->cookiesForUrl(request(port, u"/"_s).url());
    if (!cookies.isEmpty())
        grant.cookie = cookies.first().name() + '=' + cookies.first().value();
    return grant;
}

HttpResult httpRaw(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray answer;
    QDeadlineTimer deadline(10000);
    // The same ten-second deadline covers both connecting and reading.
    while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
        QTest::qWait(5);
    socket.write(bytes);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        QTest::qWait(5);
        answer += socket.readAll();
        // The stand-in keeps the connection open: an answer with its whole body is enough.
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            continue;
        static const QRegularExpression length(u"(?i)\r\ncontent-length: *(\\d+)"_s);
        const auto match = length.match(QString::fromLatin1(answer.left(headEnd)));
        // The 4 is the blank line's CR LF CR LF. With the head ending at 100 and a length of 5,
        // reading stops once 109 bytes are there. Without a Content-Length, it goes on until the
        // server disconnects or time runs out.
        if (match.hasMatch() && answer.size() >= headEnd + 4 + match.captured(1).toLongLong())
            break;
    }
    // Picks up bytes that arrived together with the disconnect that ended the loop.
    answer += socket.readAll();
    HttpResult result;
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the status code is the three characters from index 9. An empty answer
    // gives 0.
    result.status = answer.mid(9, 3).toInt();
    result.body = headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4);
    return result;
}

WebSession::WebSession(quint16 port)
    : m_port(port)
{
}

HttpResult WebSession::shown(HttpResult page)
{
    // Replaces the token even when the page has none, so a token from an older page is never sent
    // again.
    m_token = tokenOn(page.body);
    m_shown = true;
    return page;
}

HttpResult WebSession::get(const QString &pathAndQuery)
{
    return shown(finish(m_manager.get(request(m_port, pathAndQuery))));
}

HttpResult WebSession::submit(const QString &pathAndQuery, const QByteArray &formBody)
{
    // Tests m_shown rather than the token: a page without a form still counts as shown, and the
    // form is then posted without a token.
    if (!m_shown)
        get(pathAndQuery);
    QNetworkRequest r = request(m_port, pathAndQuery);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return shown(finish(m_manager.post(r, m_token.isEmpty() ? formBody : formBody + "&token=" + m_token)));
}

HttpResult httpPost(quint16 port, const QString &pathAndQuery, const QByteArray &formBody)
{
    // A new session has seen no page, so each call fetches the page for its token and cookie and
    // then posts.
    return WebSession(port).submit(pathAndQuery, formBody);
}
