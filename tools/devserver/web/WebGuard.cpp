/*
 * Turns away requests that name another host and checks that a form was sent from a page served
 * here. A page calls session() once, puts tokenField() into its form and passes the response to
 * keep(); mayChange() later judges the POST by working the token out again from the cookie and the
 * purpose. No session or token is stored: the shared state is the secret drawn at construction and
 * the port, which setPort() must supply before requests come in.
 */
#include "WebGuard.h"

#include "Html.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QHttpServerRouterRule>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <sodium.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

const QByteArray sessionCookie = QByteArrayLiteral("brastovel_session");
constexpr qsizetype sessionBytes = 16;

// Taken before every other rule: it matches exactly the requests that name
// another host, whatever their path.
class ForeignHostRule : public QHttpServerRouterRule
{
public:
    ForeignHostRule(const WebGuard *guard, const QString &pattern, RouterHandler handler)
        : QHttpServerRouterRule(pattern, std::move(handler))
        , m_guard(guard)
    {
    }

protected:
    // The path and the match object are left alone. The guard is asked at each request, so the
    // port may be set after the routes are added.
    bool matches(const QHttpServerRequest &request, QRegularExpressionMatch *) const override
    {
        return !m_guard->isOwnHost(request.value(QByteArrayLiteral("Host")));
    }

private:
    const WebGuard *m_guard;
};

bool isSessionId(const QByteArray &id)
{
    // Two lowercase hex digits for each byte, 32 characters in all, is the form session() hands
    // out.
    if (id.size() != sessionBytes * 2)
        return false;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

// The secret lives only in this object, so forms opened before a restart no longer match and have
// to be opened anew.
WebGuard::WebGuard()
    : m_secret(randomBytes(32))
{
}

void WebGuard::addRoutes(QHttpServer &server)
{
    server.route<ForeignHostRule>(this, u"/"_s, [] {
        return Html::page(u"다른 주소"_s,
                          u"<p class=\"msg\">이 서버는 127.0.0.1 또는 localhost 주소로만 응답합니다.</p>"_s,
                          QHttpServerResponse::StatusCode::MisdirectedRequest);
    });
}

bool WebGuard::isOwnHost(const QByteArray &host) const
{
    // Browsers leave out the default port.
    const QByteArray port = m_port == 80 ? QByteArray() : ':' + QByteArray::number(m_port);
    // On port 8080 "localhost:8080" passes and a bare "localhost" does not; on port 80 it is the
    // reverse.
    return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool WebGuard::isOwnOrigin(const QByteArray &origin) const
{
    // The prefix is seven characters long, and the rest must be exactly this host, so an Origin of
    // "null" fails.
    return origin.startsWith("http://") && isOwnHost(origin.mid(7));
}

WebGuard::Session WebGuard::session(const QHttpServerRequest &request) const
{
    for (const QByteArray &cookie : request.value(QByteArrayLiteral("Cookie")).split(';')) {
        const QByteArray trimmed = cookie.trimmed();
        if (trimmed.startsWith(sessionCookie + '=')) {
            const QByteArray id = trimmed.mid(sessionCookie.size() + 1);
            // An id of the wrong form does not end the search; a later cookie of the same name may
            // still serve.
            if (isSessionId(id))
                return {id, false};
        }
    }
    return {randomBytes(sessionBytes).toHex(), true};
}

QByteArray WebGuard::token(const QByteArray &session, const QString &purpose) const
{
    // An id holds only hex digits, so the line feed marks clearly where it ends and the purpose
    // begins. The result is 64 hex characters.
    return QMessageAuthenticationCode::hash(session + '\n' + purpose.toUtf8(), m_secret, QCryptographicHash::Sha256)
        .toHex();
}

QString WebGuard::tokenField(const Session &session, const QString &purpose) const
{
    return u"<input type=\"hidden\" name=\"token\" value=\"%1\">"_s.arg(
        QString::fromLatin1(token(session.id, purpose)));
}

void WebGuard::keep(QHttpServerResponse &response, const Session &session)
{
    if (session.isNew)
        response.addHeader(QByteArrayLiteral("Set-Cookie"),
                           sessionCookie + '=' + session.id + "; Path=/; HttpOnly; SameSite=Strict");
}

bool WebGuard::mayChange(const QHttpServerRequest &request, const QString &purpose) const
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return false;
    // Browsers name the page a form was sent from; a request that names none
    // comes from a program, which the token still has to come through.
    const QByteArray origin = request.value(QByteArrayLiteral("Origin"));
    const QByteArray referer = request.value(QByteArrayLiteral("Referer"));
    if (!origin.isEmpty() && !isOwnOrigin(origin))
        return false;
    // The Referer counts only when there is no Origin. It is a full address, so it is parsed and
    // its authority, host with port, is compared.
    if (origin.isEmpty() && !referer.isEmpty()) {
        const QUrl from(QString::fromLatin1(referer));
        if (from.scheme() != u"http"_s || !isOwnHost(from.authority().toLatin1()))
            return false;
    }
    const Session s = session(request);
    // A new session means that no usable cookie came, so no form can hold a token for it.
    if (s.isNew)
        return false;
    const QByteArray expected = token(s.id, purpose);
    const QByteArray given = Html::fields(request).value(u"token"_s).toLatin1();
    // sodium_memcmp reads the same number of bytes from both sides, so the sizes are compared
    // first; its time does not depend on where the bytes differ.
    return given.size() == expected.size() && sodium_memcmp(given.constData(), expected.constData(), given.size()) == 0;
}

QHttpServerResponse WebGuard::refusedChange()
{
    return Html::page(u"요청 거부"_s,
                      u"<p class=\"msg\">이 요청은 이 서버의 페이지에서 보낸 것이 아니거나 양식이 만료되었습니다. "
                      "페이지를 새로 열어 다시 시도하십시오.</p>"_s,
                      QHttpServerResponse::StatusCode::Forbidden);
}

} // namespace devserver
