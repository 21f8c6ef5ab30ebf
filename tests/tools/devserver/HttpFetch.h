#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

// One request to a loopback HTTP port, waited for with the event loop running.
struct HttpResult
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray contentRange;

    QString text() const { return QString::fromUtf8(body); }
};

HttpResult httpGet(quint16 port, const QString &pathAndQuery, const QByteArray &range = {});
// A browser's session with the web host: its cookies, and the token of the
// form on the last page it was shown.
class WebSession
{
public:
    explicit WebSession(quint16 port);
    HttpResult get(const QString &pathAndQuery);
    // Sends a form from the last page shown, or, when none was, from the page
    // at the same address (fetched first).
    HttpResult submit(const QString &pathAndQuery, const QByteArray &formBody);

private:
    HttpResult shown(HttpResult page);

    quint16 m_port;
    QNetworkAccessManager m_manager;
    QByteArray m_token;
    bool m_shown = false;
};

// A form sent as a browser sends it from the page at the same address.
HttpResult httpPost(quint16 port, const QString &pathAndQuery, const QByteArray &formBody);
// The form's token on the page and the cookie that goes with it, for requests made by hand.
struct FormGrant
{
    QByteArray cookie; // "name=value"
    QByteArray token;
};
FormGrant formGrant(quint16 port, const QString &pathAndQuery);
// Writes the request bytes as they are (a hostile client's) and reads one
// answer, its status and body.
HttpResult httpRaw(quint16 port, const QByteArray &request);
