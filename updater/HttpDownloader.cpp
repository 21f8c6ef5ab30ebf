#include "updater/HttpDownloader.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace {

// Never trust an announced length with more memory up front than this.
constexpr qint64 maxReserve = qint64(256) * 1024 * 1024;
constexpr qint64 readBufferSize = 1024 * 1024;

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*"));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/html"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(0);
    return request;
}

} // namespace

HttpDownloader::HttpDownloader(QObject *parent)
    : QObject(parent)
{
    manager_.setProxy(QNetworkProxy::NoProxy);
    manager_.setCookieJar(new QNetworkCookieJar(&manager_));
    manager_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpDownloader::Result HttpDownloader::get(const QUrl &url)
{
    Result result;
    QNetworkReply *reply = manager_.get(makeRequest(url));
    // Bounds what the transfer buffers ahead of us, so the archive is held
    // about once.
    reply->setReadBufferSize(readBufferSize);
    reply_ = reply;
    bool begun = false;

    // Read as data arrives so the archive is not held twice.
    connect(reply, &QNetworkReply::readyRead, this, [&] { result.body += reply->readAll(); });
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 received, qint64) {
        if (!begun) {
            begun = true;
            // The announced size; the progress total is the received size once
            // a transfer without one has ended.
            const qint64 total = std::max<qint64>(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 0);
            result.body.reserve(std::min(total, maxReserve));
            Q_EMIT workBegin(total);
        }
        Q_EMIT work(received);
    });

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // The application may end every event loop before the transfer did.
    if (!reply->isFinished())
        reply->abort();
    if (begun)
        Q_EMIT workEnd();

    if (reply->isOpen())
        result.body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.ok = reply->error() == QNetworkReply::NoError && status < 400;
    if (!result.ok) {
        result.error = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                : QStringLiteral("HTTP status %1").arg(status);
        result.body.clear();
    }
    reply_.clear();
    reply->disconnect(this);
    reply->deleteLater();
    return result;
}

void HttpDownloader::abort()
{
    if (reply_)
        reply_->abort();
}
