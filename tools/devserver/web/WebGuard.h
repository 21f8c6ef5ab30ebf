#pragma once

#include <QByteArray>
#include <QString>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace devserver {

// What keeps other pages and other hosts' names away from the web host: a
// request must name this host (no page reached through a rebound DNS name),
// and a form that changes anything must come from this host's own pages, with
// the token its page was given for the browser's session.
class WebGuard
{
public:
    // The browser's session: its cookie, or a new one to be set.
    struct Session
    {
        QByteArray id;
        bool isNew = false;
    };

    WebGuard();

    // Refuses, before any page is reached, every request whose Host is not
    // this host's own name on its port.
    void addRoutes(QHttpServer &server);
    void setPort(quint16 port) { m_port = port; }

    Session session(const QHttpServerRequest &request) const;
    // The hidden field that lets the form for purpose be sent in session.
    QString tokenField(const Session &session, const QString &purpose) const;
    // Sets the session's cookie on a page that hands out a new one.
    static void keep(QHttpServerResponse &response, const Session &session);
    // True when the request comes from one of this host's pages (by its
    // Origin or Referer) and carries the token for purpose in its session.
    bool mayChange(const QHttpServerRequest &request, const QString &purpose) const;
    // The page for a change that mayChange refused.
    static QHttpServerResponse refusedChange();

    bool isOwnHost(const QByteArray &host) const;

private:
    bool isOwnOrigin(const QByteArray &origin) const;
    QByteArray token(const QByteArray &session, const QString &purpose) const;

    QByteArray m_secret;
    quint16 m_port = 0;
};

} // namespace devserver
