#pragma once

#include <QByteArray>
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
// Sends a form as a browser does from the page at the same address: that page
// is fetched first for its session cookie and its form's token, if it has one.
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
