#include "common/update/HttpDownloader.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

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

// Appends what the reply has ready to body[used...]; returns the bytes read.
qint64 readInto(QNetworkReply &reply, QByteArray &body, qint64 used)
{
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return 0;
    if (used + available > body.size())
        body.resize(used + available);
    return std::max<qint64>(reply.read(body.data() + used, available), 0);
}

// A large body is written once from start to end: huge pages spare the
// thousands of page faults that dominate filling it in small pages.
void adviseHugePages(QByteArray &body)
{
#ifdef MADV_HUGEPAGE
    const auto page = static_cast<quintptr>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<quintptr>(body.data());
    const quintptr begin = (start + page - 1) & ~(page - 1);
    const quintptr end = (start + static_cast<quintptr>(body.capacity())) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // only advice: failure is harmless
#else
    Q_UNUSED(body);
#endif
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
    qint64 received = 0;

    // The body is read straight into its final place, reserved once from the
    // announced length before the first byte arrives.
    connect(reply, &QNetworkReply::metaDataChanged, this, [&] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > result.body.capacity()) {
            result.body.reserve(std::min(announced, maxReserve));
            adviseHugePages(result.body);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [&] { received += readInto(*reply, result.body, received); });
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 count, qint64) {
        if (!begun) {
            begun = true;
            // The announced size; the progress total is the received size once
            // a transfer without one has ended.
            Q_EMIT workBegin(std::max<qint64>(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 0));
        }
        Q_EMIT work(count);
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
        received += readInto(*reply, result.body, received);
    result.body.truncate(received);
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
