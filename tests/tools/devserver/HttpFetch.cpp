#include "HttpFetch.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    std::unique_ptr<QNetworkReply> owned(reply);
    QDeadlineTimer deadline(10000);
    while (!reply->isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->rawHeader("Content-Type");
    result.contentRange = reply->rawHeader("Content-Range");
    return result;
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

HttpResult httpPost(quint16 port, const QString &pathAndQuery, const QByteArray &formBody)
{
    QNetworkAccessManager manager;
    QNetworkRequest r = request(port, pathAndQuery);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return finish(manager.post(r, formBody));
}
