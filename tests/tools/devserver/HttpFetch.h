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
HttpResult httpPost(quint16 port, const QString &pathAndQuery, const QByteArray &formBody);
